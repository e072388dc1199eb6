#pragma once
// Large blocks of memory laid on huge pages where the system offers them. Memory a process has
// not touched yet costs a page fault per 4 KiB on first touch; for the tens of megabytes of a
// large list that is a good part of a survey on a machine whose page faults are slow (a virtual
// machine: 18 MB took 19 ms on 4 KiB pages there, 8 ms on 2 MiB pages).

#include <cstddef>
#include <vector>

namespace kova {

// Asks for huge pages under [p, p + bytes) before that memory is first touched. Only a hint,
// and only for blocks of several megabytes: the parts of it on 4 KiB pages work as before.
void AdviseHugePages(const void* p, size_t bytes);

// Writes to every page of [p, p + bytes) on up to `workers` threads, before the memory is first
// used. Where a page's first touch is slow (on a virtual machine its host backs each new page
// then: 48 MB took 40 to 58 ms on one thread there), several threads take those faults at once.
// The bytes written are zeros, into memory about to be filled anyway.
void TouchPages(void* p, size_t bytes, unsigned workers);

// v.reserve(n), the new room marked for huge pages.
template <typename T>
void ReserveLarge(std::vector<T>& v, size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  AdviseHugePages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

// v.resize(n) for a long list whose every element is about to be written: the new room marked
// for huge pages and first touched on up to `workers` threads before the resize, which writes
// every new element on this one.
template <typename T>
void ResizeLarge(std::vector<T>& v, size_t n, unsigned workers) {
  if (n > v.size()) {
    ReserveLarge(v, n);
    TouchPages(v.data() + v.size(), (n - v.size()) * sizeof(T), workers);
  }
  v.resize(n);
}

}  // namespace kova
