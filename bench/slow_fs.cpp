// slow_fs: a pass-through file system that answers every metadata request after a delay, as a
// file server across a network would. The survey benchmarks mount it over a tree to see how a
// walk fares when each stat and each folder read waits for the server.
//
//   slow_fs --source DIR [--delay MS] [FUSE OPTIONS] MOUNTPOINT
//
// The delay (milliseconds, fractions allowed; default 2) is slept before each lookup, attribute
// request, folder open, folder read and link read, on the thread that serves it, so requests
// that arrive together wait together, as on a server. File contents pass through without delay.
// Mounting needs FUSE (/dev/fuse) and, for most systems, root. Unmount with
// `fusermount3 -u MOUNTPOINT`. Give `-o max_threads=N` to serve more requests at once (the
// benchmark gives 256: the file system must not be what limits the requests in flight).

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stddef.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
  char* source = nullptr;
  char* delay = nullptr;
};

Options options;
std::string source_root;
std::chrono::microseconds delay{2000};

void Wait() {
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

std::string Real(const char* path) { return source_root + path; }

int SlowGetattr(const char* path, struct stat* st, fuse_file_info*) {
  Wait();
  return lstat(Real(path).c_str(), st) == 0 ? 0 : -errno;
}

int SlowReadlink(const char* path, char* buf, size_t size) {
  Wait();
  ssize_t n = readlink(Real(path).c_str(), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

int SlowOpendir(const char* path, fuse_file_info* fi) {
  Wait();
  DIR* d = opendir(Real(path).c_str());
  if (d == nullptr) return -errno;
  fi->fh = reinterpret_cast<uintptr_t>(d);
  return 0;
}

int SlowReaddir(const char*, void* buf, fuse_fill_dir_t filler, off_t offset, fuse_file_info* fi,
                fuse_readdir_flags) {
  Wait();
  DIR* d = reinterpret_cast<DIR*>(fi->fh);
  if (offset == 0) rewinddir(d); else seekdir(d, offset);
  while (dirent* e = readdir(d)) {
    // Names only, as a server that makes the client ask for each entry's attributes.
    if (filler(buf, e->d_name, nullptr, telldir(d), static_cast<fuse_fill_dir_flags>(0)) != 0)
      break;
  }
  return 0;
}

int SlowReleasedir(const char*, fuse_file_info* fi) {
  closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

int SlowOpen(const char* path, fuse_file_info* fi) {
  Wait();
  int fd = open(Real(path).c_str(), fi->flags & ~(O_CREAT | O_TRUNC));
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int SlowRead(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  ssize_t n = pread(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int SlowRelease(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  return 0;
}

int SlowStatfs(const char*, struct statvfs* st) {
  return statvfs(source_root.c_str(), st) == 0 ? 0 : -errno;
}

void* SlowInit(fuse_conn_info* conn, fuse_config* cfg) {
  cfg->use_ino = 1;  // the source's inode numbers, so hard links and loops look as they are
  // Lookups in one folder are served at once, as a file server serves them; without this the
  // kernel sends them one after the other.
  if (conn->capable & FUSE_CAP_PARALLEL_DIROPS) conn->want |= FUSE_CAP_PARALLEL_DIROPS;
  return nullptr;
}

const fuse_opt kOptions[] = {
    {"--source=%s", offsetof(Options, source), 0},
    {"--delay=%s", offsetof(Options, delay), 0},
    FUSE_OPT_END,
};

}  // namespace

int main(int argc, char** argv) {
  // "--source DIR" and "--delay MS" as two words become the "--x=y" form fuse_opt reads.
  std::vector<std::string> joined;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--source" || a == "--delay") && i + 1 < argc) {
      joined.push_back(a + "=" + argv[++i]);
      continue;
    }
    joined.push_back(a);
  }
  for (auto& a : joined) args.push_back(a.data());
  fuse_args fargs = FUSE_ARGS_INIT(static_cast<int>(args.size()), args.data());
  if (fuse_opt_parse(&fargs, &options, kOptions, nullptr) != 0) return 2;
  if (options.source == nullptr) {
    std::fprintf(stderr, "usage: slow_fs --source DIR [--delay MS] [FUSE OPTIONS] MOUNTPOINT\n");
    return 2;
  }
  char* real = realpath(options.source, nullptr);
  if (real == nullptr) {
    std::fprintf(stderr, "slow_fs: %s: %s\n", options.source, std::strerror(errno));
    return 1;
  }
  source_root = real;
  std::free(real);
  if (source_root == "/") source_root.clear();
  if (options.delay != nullptr) {
    char* end = nullptr;
    double ms = std::strtod(options.delay, &end);
    if (end == options.delay || *end != '\0' || ms < 0) {
      std::fprintf(stderr, "slow_fs: --delay needs milliseconds, not %s\n", options.delay);
      return 2;
    }
    delay = std::chrono::microseconds(static_cast<long long>(ms * 1000));
  }
  fuse_operations ops{};
  ops.getattr = SlowGetattr;
  ops.readlink = SlowReadlink;
  ops.open = SlowOpen;
  ops.read = SlowRead;
  ops.release = SlowRelease;
  ops.statfs = SlowStatfs;
  ops.opendir = SlowOpendir;
  ops.readdir = SlowReaddir;
  ops.releasedir = SlowReleasedir;
  ops.init = SlowInit;
  int rc = fuse_main(fargs.argc, fargs.argv, &ops, nullptr);
  fuse_opt_free_args(&fargs);
  return rc;
}
