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

// Both halves are replaced, so that what is allocated here is freed here too (a sanitizer would
// take malloc's blocks given to its own operator delete for a mismatch).
void* operator new(std::size_t n) { return kova::test::Allocate(n); }
void* operator new[](std::size_t n) { return kova::test::Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
