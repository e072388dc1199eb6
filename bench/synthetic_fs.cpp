// synthetic_fs: a read-only file system that presents a generated tree of N files with no
// storage behind it, so that a survey of tens of millions of files goes through the kernel as
// on a real volume, on a machine that has neither the inodes nor the time to make them.
//
//   synthetic_fs --files N [--seed S] [--readdirplus yes|no] [FUSE OPTIONS] MOUNTPOINT
//
// The tree (synthetic_tree.h): nine tenths of the files in folders of some tens of files, six or
// so levels deep at 50 million files, and one folder of N/10 files below the root. Names, sizes
// (0 to 128 GiB) and times (1995 to 2025, to the second) follow from the place of each entry and
// the seed: the same N and seed give the same tree on every mount. Nothing is kept per entry,
// so the memory of the server does not grow with N, and a folder read resumes from the
// offset it is given, however large the folder. Files read as empty.
//
// The tree never changes, so the kernel may keep every name and attribute as long as it likes
// (timeouts of a hundred days). A folder read answers with each entry's attributes as well
// ("readdirplus"), which spares the kernel a lookup per file; --readdirplus no gives names only,
// as slow_fs does.
//
// FUSE OPTIONS: -f (foreground), -s (one thread), -o max_threads=N (default 10), -o clone_fd.
// Mounting needs /dev/fuse and, on most systems, root. Unmount with `fusermount3 -u MOUNTPOINT`.

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuse_serve.h"
#include "synthetic_tree.h"

namespace {

struct Options {
  char* files = nullptr;
  char* seed = nullptr;
  char* readdirplus = nullptr;
};

Options options;
const synthetic::Tree* tree = nullptr;
bool readdirplus = true;
constexpr double kTimeout = 100.0 * 24 * 3600;  // the tree never changes
uid_t owner_uid;
gid_t owner_gid;

fuse_entry_param EntryOf(uint64_t ino) {
  fuse_entry_param e{};
  e.ino = ino;
  e.attr = tree->Attributes(ino, owner_uid, owner_gid);
  e.attr_timeout = e.entry_timeout = kTimeout;
  return e;
}

void SynthInit(void*, fuse_conn_info* conn) {
  bench_fuse::WantParallelDirops(conn, true);
  conn->want &= ~FUSE_CAP_READDIRPLUS_AUTO;  // always, when wanted: the kernel need not guess
  if (readdirplus && (conn->capable & FUSE_CAP_READDIRPLUS))
    conn->want |= FUSE_CAP_READDIRPLUS;
  else
    conn->want &= ~FUSE_CAP_READDIRPLUS;
}

void SynthLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  const uint64_t ino = tree->Lookup(parent, name);
  if (ino == 0) {
    // A negative answer the kernel may keep as long as a positive one.
    fuse_entry_param e{};
    e.entry_timeout = kTimeout;
    fuse_reply_entry(req, &e);
    return;
  }
  fuse_entry_param e = EntryOf(ino);
  fuse_reply_entry(req, &e);
}

void SynthGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  if (!tree->Exists(ino)) {
    fuse_reply_err(req, ENOENT);
    return;
  }
  struct stat st = tree->Attributes(ino, owner_uid, owner_gid);
  fuse_reply_attr(req, &st, kTimeout);
}

void SynthOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  if (!tree->IsFolder(ino)) {
    fuse_reply_err(req, tree->Exists(ino) ? ENOTDIR : ENOENT);
    return;
  }
  fuse_reply_open(req, fi);
}

// Offsets: "." is entry 0, ".." entry 1, the folder's own entries 2 on; each carries the
// offset of the one after it. A read resumes at any offset with no state of the open folder.
void ReadFolder(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, bool plus) {
  if (!tree->IsFolder(ino)) {
    fuse_reply_err(req, ENOTDIR);
    return;
  }
  std::vector<char> buf(size);
  size_t used = 0;
  const uint64_t end = tree->EntryCount(ino) + 2;
  for (uint64_t at = static_cast<uint64_t>(std::max<off_t>(offset, 0)); at < end; ++at) {
    synthetic::Tree::Entry entry;
    if (at < 2)
      entry = {at == 0 ? ino : tree->ParentOf(ino), at == 0 ? "." : ".."};
    else
      entry = tree->EntryAt(ino, at - 2);
    const off_t next = static_cast<off_t>(at + 1);
    char* place = buf.data() + used;
    size_t need;
    if (plus) {
      fuse_entry_param e = EntryOf(entry.ino);
      if (at < 2) e.ino = 0;  // the kernel keeps no entry for "." and ".."
      need = fuse_add_direntry_plus(req, place, size - used, entry.name.c_str(), &e, next);
    } else {
      struct stat st{};
      st.st_ino = entry.ino;
      st.st_mode = tree->IsFolder(entry.ino) ? S_IFDIR : S_IFREG;
      need = fuse_add_direntry(req, place, size - used, entry.name.c_str(), &st, next);
    }
    if (need > size - used) break;  // no room: this entry comes with the next read
    used += need;
  }
  fuse_reply_buf(req, buf.data(), used);
}

void SynthReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
  ReadFolder(req, ino, size, offset, false);
}

void SynthReaddirplus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset,
                      fuse_file_info*) {
  ReadFolder(req, ino, size, offset, true);
}

void SynthOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  if (tree->IsFolder(ino)) {
    fuse_reply_err(req, EISDIR);
  } else if ((fi->flags & O_ACCMODE) != O_RDONLY) {
    fuse_reply_err(req, EROFS);
  } else {
    fi->keep_cache = 1;
    fuse_reply_open(req, fi);
  }
}

// Every file reads as empty, whatever its size says: a recursive grep or copy of the mount then
// ends in the time of its walk, where files of gigabytes of zeros would keep it (and the
// server's threads) busy for days.
void SynthRead(fuse_req_t req, fuse_ino_t, size_t, off_t, fuse_file_info*) {
  fuse_reply_buf(req, nullptr, 0);
}

void SynthStatfs(fuse_req_t req, fuse_ino_t) {
  struct statvfs st{};
  st.f_bsize = st.f_frsize = 4096;
  st.f_files = tree->files() + tree->folders();
  st.f_namemax = 255;
  st.f_flag = ST_RDONLY;
  fuse_reply_statfs(req, &st);
}

const fuse_opt kOptions[] = {
    {"--files=%s", offsetof(Options, files), 0},
    {"--seed=%s", offsetof(Options, seed), 0},
    {"--readdirplus=%s", offsetof(Options, readdirplus), 0},
    FUSE_OPT_END,
};

int Usage() {
  std::fprintf(stderr,
               "usage: synthetic_fs --files N [--seed S] [--readdirplus yes|no]\n"
               "                    [-f] [-s] [-o max_threads=N] [-o clone_fd] MOUNTPOINT\n");
  return 2;
}

bool ParseCount(const char* text, unsigned long long* value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> joined =
      bench_fuse::JoinValues(argc, argv, {"--files", "--seed", "--readdirplus"});
  // Read-only for the kernel too: a write fails there with EROFS, before it reaches us.
  joined.push_back("-oro,fsname=synthetic_fs,subtype=synthetic");
  std::vector<char*> args;
  for (auto& a : joined) args.push_back(a.data());
  fuse_args fargs = FUSE_ARGS_INIT(static_cast<int>(args.size()), args.data());
  // fuse_opt's copy of the arguments, freed on every way out.
  const std::unique_ptr<fuse_args, void (*)(fuse_args*)> free_args(&fargs, fuse_opt_free_args);
  if (fuse_opt_parse(&fargs, &options, kOptions, nullptr) != 0) return 2;
  unsigned long long files = 0, seed = 1;
  if (!ParseCount(options.files, &files)) {
    if (options.files != nullptr)
      std::fprintf(stderr, "synthetic_fs: --files needs a whole number, not %s\n", options.files);
    return Usage();
  }
  if (options.seed != nullptr && !ParseCount(options.seed, &seed)) {
    std::fprintf(stderr, "synthetic_fs: --seed needs a whole number, not %s\n", options.seed);
    return 2;
  }
  if (!synthetic::Tree::Fits(files)) {
    std::fprintf(stderr, "synthetic_fs: %llu files are more than the inode numbers can hold\n",
                 files);
    return 2;
  }
  if (options.readdirplus != nullptr) {
    if (std::strcmp(options.readdirplus, "no") == 0) {
      readdirplus = false;
    } else if (std::strcmp(options.readdirplus, "yes") != 0) {
      std::fprintf(stderr, "synthetic_fs: --readdirplus is yes or no, not %s\n",
                   options.readdirplus);
      return 2;
    }
  }
  const synthetic::Tree the_tree(files, seed);
  tree = &the_tree;
  owner_uid = geteuid();
  owner_gid = getegid();

  fuse_cmdline_opts opts{};
  if (int status = bench_fuse::ReadCommandLine(&fargs, &opts, Usage); status >= 0) return status;
  fuse_lowlevel_ops ops{};
  ops.init = SynthInit;
  ops.lookup = SynthLookup;
  ops.getattr = SynthGetattr;
  ops.opendir = SynthOpendir;
  ops.readdir = SynthReaddir;
  ops.readdirplus = SynthReaddirplus;
  ops.open = SynthOpen;
  ops.read = SynthRead;
  ops.statfs = SynthStatfs;
  // No forget: nothing is kept per inode, so there is nothing to let go of.

  const int rc = bench_fuse::Serve(&fargs, ops, opts);
  std::free(opts.mountpoint);
  return rc;
}
