#include "tests/common/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace kova::test {
namespace {

thread_local int failing = 0;
thread_local size_t refused = 0;

void* Allocate(std::size_t n) {
  if (failing > 0) {
    ++refused;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

}  // namespace

FailingAllocations::FailingAllocations() {
  ++failing;
  refused = 0;
}
FailingAllocations::~FailingAllocations() { --failing; }
size_t FailingAllocations::Refused() const { return refused; }

}  // namespace kova::test

// Every form but the aligned ones is replaced, both halves, so that what is allocated here is
// freed here too: a sanitizer takes malloc's blocks given to its own operator delete, and its
// blocks given to free, for a mismatch. (The aligned forms stay the library's, in pairs.)
void* operator new(std::size_t n) { return kova::test::Allocate(n); }
void* operator new[](std::size_t n) { return kova::test::Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return kova::test::Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return operator new(n, t);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
