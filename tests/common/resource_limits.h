#pragma once
// Cases that run a walk under a tight descriptor or address-space limit.

#include <gtest/gtest.h>

// Skips the case in a build with the address or thread sanitizer: their run-time needs
// descriptors and address space of its own (the type checks read the memory map; the shadow
// memory takes terabytes of address space), so there the limit would test the sanitizer. The optimised build
// runs the case.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KOVA_SKIP_WHERE_SANITIZERS_NEED_THE_LIMITS()                                            \
  GTEST_SKIP() << "the sanitizers' run-time needs descriptors and address space of its own: " \
                  "this case runs in the release build"
#else
#define KOVA_SKIP_WHERE_SANITIZERS_NEED_THE_LIMITS() static_cast<void>(0)
#endif
