#pragma once
// Lowering the limit of open descriptors for one scope, as `ulimit -n` would.

#include <fcntl.h>
#include <sys/resource.h>

namespace kova::test {

// The limit of open descriptors that leaves exactly `free` descriptor numbers to open.
inline rlim_t LimitLeaving(int free) {
  int limit = 0;
  for (int left = free;; ++limit) {
    if (fcntl(limit, F_GETFD) != -1) continue;  // open: no room
    if (left-- == 0) return static_cast<rlim_t>(limit);
  }
}

class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit l = saved_;
    l.rlim_cur = soft;
    ok_ = setrlimit(RLIMIT_NOFILE, &l) == 0;
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_;
  bool ok_;
};

}  // namespace kova::test
