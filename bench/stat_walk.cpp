// stat_walk: the plain walk the survey benchmarks measure kova-cli against. Reads every folder
// with getdents64 and examines every entry with one fstatat relative to the folder's descriptor,
// as the walk of a well-written tool would, and does nothing else with what it finds: no tree,
// no order, no output but the number of entries. With -j N, N threads share one stack of
// folders still to be read. (kova-cli itself asks nothing of the entries the listing names as
// folders, one request in twenty on the benchmarks' trees; this walk asks of every entry, as
// `find -printf %s` does.)
//
//   stat_walk [-j THREADS] PATH

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() { close(fd); }
};

struct Folder {
  std::shared_ptr<Fd> parent;  // null for the top, opened by path
  std::string name;
};

std::mutex mu;
std::condition_variable more;
std::vector<Folder> stack;
int busy = 0;
std::atomic<unsigned long long> entries{0};

void Read(const Folder& f, std::vector<char>& buffer, std::vector<Folder>& found) {
  int fd = f.parent ? openat(f.parent->fd, f.name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                    : open(f.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  auto self = std::make_shared<Fd>(fd);
  unsigned long long n = 0;
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    for (long off = 0; off < got;) {
      const char* rec = buffer.data() + off;
      unsigned short reclen;
      std::memcpy(&reclen, rec + 16, sizeof reclen);
      off += reclen;
      const char* name = rec + 19;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      struct stat st;
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      ++n;
      if (S_ISDIR(st.st_mode)) found.push_back({self, name});
    }
  }
  entries.fetch_add(n, std::memory_order_relaxed);
}

void Work() {
  std::vector<char> buffer(64 * 1024);
  std::vector<Folder> found;
  std::unique_lock lock(mu);
  for (;;) {
    more.wait(lock, [] { return !stack.empty() || busy == 0; });
    if (stack.empty()) return;  // nobody is reading: nothing more will come
    Folder f = std::move(stack.back());
    stack.pop_back();
    ++busy;
    lock.unlock();
    found.clear();
    Read(f, buffer, found);
    f.parent.reset();
    lock.lock();
    --busy;
    for (auto& sub : found) stack.push_back(std::move(sub));
    if (!found.empty() || busy == 0) more.notify_all();
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 1;
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "-j") == 0) {
    threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
    i += 2;
  }
  if (i + 1 != argc || threads == 0) {
    std::fprintf(stderr, "usage: stat_walk [-j THREADS] PATH\n");
    return 2;
  }
  stack.push_back({nullptr, argv[i]});
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(Work);
  Work();
  for (auto& t : pool) t.join();
  std::printf("%llu\n", entries.load());
  return 0;
}
