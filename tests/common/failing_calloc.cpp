#include "tests/common/failing_calloc.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace kova::test {
namespace {
std::atomic<int> failing{0};
}  // namespace

FailingCalloc::FailingCalloc() { failing.fetch_add(1); }
FailingCalloc::~FailingCalloc() { failing.fetch_sub(1); }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
bool FailingCalloc::Works() { return false; }
#else
bool FailingCalloc::Works() { return true; }
#endif

}  // namespace kova::test

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// glibc's own calloc under another name: what is taken here is given back by its free.
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

extern "C" void* calloc(std::size_t count, std::size_t size) {
  if (kova::test::failing.load(std::memory_order_relaxed) > 0) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}
#endif
