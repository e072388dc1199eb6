#pragma once
// Makes every allocation of the calling thread fail while a FailingAllocations lives: operator
// new throws std::bad_alloc there, as it does when the process has run out of memory. For the
// code that must work without memory (what releases, what runs in destructors). A program that
// uses it links failing_allocations.cpp, which replaces the global operator new and delete.

#include <cstddef>

namespace kova::test {

class FailingAllocations {
 public:
  FailingAllocations();
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  // Allocations refused so far in this one's lifetime.
  size_t Refused() const;
};

}  // namespace kova::test
