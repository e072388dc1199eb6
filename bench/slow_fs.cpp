// slow_fs: a pass-through file system that answers every metadata request after a delay, as a
// file server across a network would. The survey benchmarks mount it over a tree to see how a
// walk fares when each stat and each folder read waits for the server.
//
//   slow_fs --source DIR [--delay MS] [--cache nfs|none] [--lookups parallel|serial]
//           [--stats FILE] [FUSE OPTIONS] MOUNTPOINT
//
// The delay (milliseconds, fractions allowed; default 2) is slept before each lookup, attribute
// request, folder open, each folder read, file open and link read, on the thread that serves it,
// so requests that arrive together wait together, as on a server. File contents pass through
// without delay. A folder read gives names only, as a server that makes the client ask for each
// entry's attributes (no "readdirplus").
//
// Lookups of different names in one folder are served at once on different threads, as a file
// server serves them. The kernel sends them one after the other unless the file system allows
// parallel directory operations, and libfuse before 3.16 never passes that on even when asked;
// slow_fs sets it in its answer to the kernel itself (fuse_serve.h). Without it a benchmark here
// measures the pass-through rather than the client. (It uses the low-level interface, inodes
// rather than paths, which lets it see that answer on its way out.)
//
// --lookups serial leaves that out: the kernel then holds a folder's lock across each lookup in
// it, and a folder's lookups wait one after the other, however many threads ask. That is the
// share that sshfs and desktop SMB mounts through FUSE give with libfuse before 3.16; what helps
// there is only more folders in flight at once.
//
// What the kernel may keep (--cache): "nfs" (the default) keeps attributes and names as an NFS
// client does by default, 3 s for files and 30 s for folders (acregmin, acdirmin); "none" keeps
// nothing, so every use of a name asks the server again.
//
// --stats FILE: at unmount, writes how many requests of each kind were served and how many were
// in flight (waiting out their delay) over time, in 100 ms steps.
//
// FUSE OPTIONS: -f (foreground), -s (one thread), -o max_threads=N (threads serving requests at
// most; libfuse's default is 10, which caps the requests in flight at 10), -o clone_fd (a device
// descriptor per thread). Mounting needs FUSE (/dev/fuse) and, for most systems, root. Unmount
// with `fusermount3 -u MOUNTPOINT`.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fuse_serve.h"

namespace {

struct Options {
  char* source = nullptr;
  char* delay = nullptr;
  char* cache = nullptr;
  char* stats = nullptr;
  char* lookups = nullptr;
};

Options options;
std::chrono::microseconds delay{2000};
double file_timeout = 3, folder_timeout = 30;

// ---- Requests in flight ---------------------------------------------------------------------

enum Kind { kLookup, kGetattr, kOpendir, kReaddir, kOpen, kReadlink, kKinds };
const char* const kKindNames[kKinds] = {"lookup", "getattr", "opendir", "readdir", "open",
                                        "readlink"};

struct Stats {
  std::atomic<int> in_flight{0};
  std::atomic<uint64_t> served[kKinds] = {};
  // Sampled every millisecond by the sampler thread: per 100 ms step, the sum and the peak.
  struct Step {
    uint64_t sum = 0;
    int samples = 0, peak = 0;
    uint64_t started = 0;  // requests started by the end of the step
  };
  std::mutex mu;
  std::vector<Step> steps;
  bool stop = false;
  std::condition_variable stopped;
  std::thread sampler;
  std::atomic<int> peak_now{0};  // the peak since the last sample
  std::atomic<uint64_t> started{0};

  void Sample() {
    using clock = std::chrono::steady_clock;
    clock::time_point first{};
    std::unique_lock lock(mu);
    while (!stopped.wait_for(lock, std::chrono::milliseconds(1), [&] { return stop; })) {
      int now = peak_now.exchange(in_flight.load());
      if (first == clock::time_point{}) {
        if (started.load() == 0) continue;  // nothing asked yet: the clock starts at the first
        first = clock::now();
      }
      size_t step = static_cast<size_t>((clock::now() - first) / std::chrono::milliseconds(100));
      if (steps.size() <= step) steps.resize(step + 1);
      Step& s = steps[step];
      s.sum += static_cast<uint64_t>(in_flight.load());
      ++s.samples;
      s.peak = std::max(s.peak, now);
      s.started = started.load();
    }
  }

  void Write(const char* file) {
    FILE* f = std::fopen(file, "w");
    if (f == nullptr) {
      std::fprintf(stderr, "slow_fs: %s: %s\n", file, std::strerror(errno));
      return;
    }
    std::fprintf(f, "served:");
    for (int k = 0; k < kKinds; ++k)
      std::fprintf(f, " %s %llu", kKindNames[k],
                   static_cast<unsigned long long>(served[k].load()));
    std::fprintf(f, "\n# ms  mean-in-flight  peak-in-flight  requests-started-so-far\n");
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      std::fprintf(f, "%zu %.1f %d %llu\n", i * 100,
                   s.samples ? static_cast<double>(s.sum) / s.samples : 0.0, s.peak,
                   static_cast<unsigned long long>(s.started));
    }
    std::fclose(f);
  }
};

Stats stats;

// One request waiting for the "server": counted while it waits out the delay.
class Request {
 public:
  explicit Request(Kind kind) {
    stats.served[kind].fetch_add(1, std::memory_order_relaxed);
    stats.started.fetch_add(1, std::memory_order_relaxed);
    int now = stats.in_flight.fetch_add(1, std::memory_order_relaxed) + 1;
    int peak = stats.peak_now.load(std::memory_order_relaxed);
    while (now > peak && !stats.peak_now.compare_exchange_weak(peak, now)) {
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
  }
  ~Request() { stats.in_flight.fetch_sub(1, std::memory_order_relaxed); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
};

// ---- Inodes ---------------------------------------------------------------------------------

// A file of the source while the kernel knows it, by its path below the source folder (the
// tree does not change while it is served). Paths, not descriptors: a tree has more files than
// a process may hold open.
struct Node {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t lookups = 0;
};

int source_fd = -1;
std::mutex nodes_mu;
std::map<std::pair<dev_t, ino_t>, Node*> nodes_by_source;
Node root{"."};

Node& NodeOf(fuse_ino_t ino) {
  return ino == FUSE_ROOT_ID ? root : *reinterpret_cast<Node*>(static_cast<uintptr_t>(ino));
}

double TimeoutFor(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? folder_timeout : file_timeout;
}

int StatPath(const std::string& path, struct stat* st) {
  return fstatat(source_fd, path.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

void SlowLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  Request r(kLookup);
  const Node& p = NodeOf(parent);
  std::string path = &p == &root ? std::string(name) : p.path + "/" + name;
  fuse_entry_param e{};
  if (int err = StatPath(path, &e.attr)) {
    fuse_reply_err(req, err);
    return;
  }
  Node* n;
  {
    std::lock_guard lock(nodes_mu);
    Node*& slot = nodes_by_source[{e.attr.st_dev, e.attr.st_ino}];
    if (slot == nullptr) slot = new Node{std::move(path), e.attr.st_dev, e.attr.st_ino, 0};
    n = slot;  // a file known by another name keeps the first one
    ++n->lookups;
  }
  e.ino = reinterpret_cast<uintptr_t>(n);
  e.attr_timeout = e.entry_timeout = TimeoutFor(e.attr);
  fuse_reply_entry(req, &e);
}

void Forget(fuse_ino_t ino, uint64_t count) {
  if (ino == FUSE_ROOT_ID) return;
  Node* n = &NodeOf(ino);
  std::lock_guard lock(nodes_mu);
  n->lookups -= std::min(count, n->lookups);
  if (n->lookups > 0) return;
  nodes_by_source.erase({n->dev, n->ino});
  delete n;
}

void SlowForget(fuse_req_t req, fuse_ino_t ino, uint64_t count) {
  Forget(ino, count);
  fuse_reply_none(req);
}

void SlowForgetMulti(fuse_req_t req, size_t count, fuse_forget_data* forgets) {
  for (size_t i = 0; i < count; ++i) Forget(forgets[i].ino, forgets[i].nlookup);
  fuse_reply_none(req);
}

void SlowGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  Request r(kGetattr);
  struct stat st;
  if (int err = StatPath(NodeOf(ino).path, &st)) {
    fuse_reply_err(req, err);
    return;
  }
  fuse_reply_attr(req, &st, TimeoutFor(st));
}

void SlowReadlink(fuse_req_t req, fuse_ino_t ino) {
  Request r(kReadlink);
  char buf[PATH_MAX + 1];
  ssize_t n = readlinkat(source_fd, NodeOf(ino).path.c_str(), buf, sizeof buf - 1);
  if (n < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  buf[n] = '\0';
  fuse_reply_readlink(req, buf);
}

struct Folder {
  DIR* dir;
  off_t at = 0;  // the offset readdir will continue from
};

void SlowOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  Request r(kOpendir);
  int fd = openat(source_fd, NodeOf(ino).path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd < 0 ? nullptr : fdopendir(fd);
  if (d == nullptr) {
    int err = errno;
    if (fd >= 0) close(fd);
    fuse_reply_err(req, err);
    return;
  }
  fi->fh = reinterpret_cast<uintptr_t>(new Folder{d});
  fuse_reply_open(req, fi);
}

void SlowReaddir(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
  Request r(kReaddir);
  Folder& f = *reinterpret_cast<Folder*>(static_cast<uintptr_t>(fi->fh));
  if (offset != f.at) {
    seekdir(f.dir, offset);
    f.at = offset;
  }
  std::vector<char> buf(size);
  size_t used = 0;
  for (;;) {
    errno = 0;
    long before = telldir(f.dir);
    dirent* e = readdir(f.dir);
    if (e == nullptr) {
      if (errno != 0 && used == 0) {
        fuse_reply_err(req, errno);
        return;
      }
      break;
    }
    struct stat st{};
    st.st_ino = e->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
    off_t next = telldir(f.dir);
    size_t need = fuse_add_direntry(req, buf.data() + used, size - used, e->d_name, &st, next);
    if (need > size - used) {
      seekdir(f.dir, before);  // no room: this entry comes with the next read
      break;
    }
    used += need;
    f.at = next;
  }
  fuse_reply_buf(req, buf.data(), used);
}

void SlowReleasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  Folder* f = reinterpret_cast<Folder*>(static_cast<uintptr_t>(fi->fh));
  closedir(f->dir);
  delete f;
  fuse_reply_err(req, 0);
}

void SlowOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  Request r(kOpen);
  int fd = openat(source_fd, NodeOf(ino).path.c_str(),
                  (fi->flags & ~(O_CREAT | O_TRUNC | O_EXCL)) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  fi->fh = static_cast<uint64_t>(fd);
  fuse_reply_open(req, fi);
}

void SlowRead(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
  std::vector<char> buf(size);
  ssize_t n = pread(static_cast<int>(fi->fh), buf.data(), size, offset);
  if (n < 0)
    fuse_reply_err(req, errno);
  else
    fuse_reply_buf(req, buf.data(), static_cast<size_t>(n));
}

void SlowRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  fuse_reply_err(req, 0);
}

void SlowStatfs(fuse_req_t req, fuse_ino_t) {
  struct statvfs st;
  if (fstatvfs(source_fd, &st) != 0)
    fuse_reply_err(req, errno);
  else
    fuse_reply_statfs(req, &st);
}

bool serial_lookups = false;  // --lookups serial

void SlowInit(void*, fuse_conn_info* conn) {
  bench_fuse::WantParallelDirops(conn, !serial_lookups);
  // Names only from a folder read: each entry's attributes are a request of their own.
  conn->want &= ~(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
}

const fuse_opt kOptions[] = {
    {"--source=%s", offsetof(Options, source), 0},
    {"--delay=%s", offsetof(Options, delay), 0},
    {"--cache=%s", offsetof(Options, cache), 0},
    {"--stats=%s", offsetof(Options, stats), 0},
    {"--lookups=%s", offsetof(Options, lookups), 0},
    FUSE_OPT_END,
};

int Usage() {
  std::fprintf(stderr,
               "usage: slow_fs --source DIR [--delay MS] [--cache nfs|none]\n"
               "               [--lookups parallel|serial] [--stats FILE]\n"
               "               [-f] [-s] [-o max_threads=N] [-o clone_fd] MOUNTPOINT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> joined = bench_fuse::JoinValues(
      argc, argv, {"--source", "--delay", "--cache", "--stats", "--lookups"});
  std::vector<char*> args;
  for (auto& a : joined) args.push_back(a.data());
  fuse_args fargs = FUSE_ARGS_INIT(static_cast<int>(args.size()), args.data());
  // fuse_opt's copy of the arguments, freed on every way out.
  const std::unique_ptr<fuse_args, void (*)(fuse_args*)> free_args(&fargs, fuse_opt_free_args);
  if (fuse_opt_parse(&fargs, &options, kOptions, nullptr) != 0) return 2;
  if (options.source == nullptr) return Usage();
  if (options.delay != nullptr) {
    char* end = nullptr;
    double ms = std::strtod(options.delay, &end);
    if (end == options.delay || *end != '\0' || ms < 0) {
      std::fprintf(stderr, "slow_fs: --delay needs milliseconds, not %s\n", options.delay);
      return 2;
    }
    delay = std::chrono::microseconds(static_cast<long long>(ms * 1000));
  }
  if (options.cache != nullptr) {
    if (std::strcmp(options.cache, "none") == 0) {
      file_timeout = folder_timeout = 0;
    } else if (std::strcmp(options.cache, "nfs") != 0) {
      std::fprintf(stderr, "slow_fs: --cache is nfs or none, not %s\n", options.cache);
      return 2;
    }
  }
  if (options.lookups != nullptr) {
    if (std::strcmp(options.lookups, "serial") == 0) {
      serial_lookups = true;
    } else if (std::strcmp(options.lookups, "parallel") != 0) {
      std::fprintf(stderr, "slow_fs: --lookups is parallel or serial, not %s\n", options.lookups);
      return 2;
    }
  }
  std::string stats_file;
  if (options.stats != nullptr) {
    // Made absolute now: the daemon changes its folder to / when it goes to the background.
    stats_file = options.stats;
    if (stats_file.front() != '/') {
      char* cwd = getcwd(nullptr, 0);
      stats_file = std::string(cwd ? cwd : ".") + "/" + stats_file;
      std::free(cwd);
    }
  }
  source_fd = open(options.source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source_fd < 0) {
    std::fprintf(stderr, "slow_fs: %s: %s\n", options.source, std::strerror(errno));
    return 1;
  }

  fuse_cmdline_opts opts{};
  if (int status = bench_fuse::ReadCommandLine(&fargs, &opts, Usage); status >= 0) return status;
  fuse_lowlevel_ops ops{};
  ops.init = SlowInit;
  ops.lookup = SlowLookup;
  ops.forget = SlowForget;
  ops.forget_multi = SlowForgetMulti;
  ops.getattr = SlowGetattr;
  ops.readlink = SlowReadlink;
  ops.open = SlowOpen;
  ops.read = SlowRead;
  ops.release = SlowRelease;
  ops.statfs = SlowStatfs;
  ops.opendir = SlowOpendir;
  ops.readdir = SlowReaddir;
  ops.releasedir = SlowReleasedir;

  int rc = bench_fuse::Serve(
      &fargs, ops, opts,
      [&] {
        if (!stats_file.empty()) stats.sampler = std::thread([] { stats.Sample(); });
      },
      [&] {
        if (!stats.sampler.joinable()) return;
        {
          std::lock_guard lock(stats.mu);
          stats.stop = true;
        }
        stats.stopped.notify_all();
        stats.sampler.join();
        stats.Write(stats_file.c_str());
      });
  std::free(opts.mountpoint);
  return rc;
}
