#pragma once
// Makes calloc fail on every thread of the process while a FailingCalloc lives, as it fails when
// the process has run out of memory. glibc takes the room where it registers a `thread_local`
// object's destructor from calloc, and operator new never calls it: so a case can let the
// program's own allocations succeed while that registration fails. A program that uses it links
// failing_calloc.cpp, which replaces calloc (not in a build with the address or thread sanitizer,
// whose run-time replaces it itself and needs it: there FailingCalloc changes nothing and Works()
// is false).

namespace kova::test {

class FailingCalloc {
 public:
  FailingCalloc();
  ~FailingCalloc();
  FailingCalloc(const FailingCalloc&) = delete;
  FailingCalloc& operator=(const FailingCalloc&) = delete;

  // Whether this build can make calloc fail.
  static bool Works();
};

}  // namespace kova::test
