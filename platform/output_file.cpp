#include "platform/output_file.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/file_lock.h"

namespace kova {

namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr size_t kDirectWrite = 64 << 10;  // at least this much is written without the buffer
constexpr uint64_t kWritebackStep = 4 << 20;
constexpr int kMaxLinkHops = 40;  // the kernel's own limit for a path

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor that `path` names when it is an entry of this process's own descriptor folder
// (/dev/stdout, /dev/fd/N and /proc/self/fd/N lead there), else -1. Such an entry is no link to
// follow by its text: for a pipe that text is "pipe:[N]", and for a file it names the file
// anew, without the shell's `>>`.
int OwnDescriptorNamed(const std::string& path) {
  const std::string number = BaseName(path);
  if (number.empty() || number.size() > 9 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  char own[32];
  std::snprintf(own, sizeof own, "/proc/%d/fd", static_cast<int>(getpid()));
  char resolved[PATH_MAX];
  if (realpath(FolderOf(path).c_str(), resolved) == nullptr || std::strcmp(resolved, own) != 0)
    return -1;
  return std::stoi(number);
}

// The end of the chain of links that `path` may be: where `>` would write, or in `descriptor`
// the program's own open file that the chain names (else -1). 0 or an errno.
int FollowLinks(const std::string& path, std::string& target, int& descriptor) {
  target = path;
  descriptor = -1;
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;  // made there
    if (!S_ISLNK(st.st_mode)) return 0;
    if ((descriptor = OwnDescriptorNamed(target)) >= 0) return 0;
    if (hop == kMaxLinkHops) return ELOOP;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == link.size()) return ENAMETOOLONG;  // changed meanwhile
    link.resize(static_cast<size_t>(n));
    if (link.empty()) return ENOENT;
    target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
  }
}

// Whether a folder's sticky bit (as on /tmp) keeps this process from renaming over `file` in
// it: only the file's owner, the folder's owner and a process with CAP_FOWNER may. The kernel
// would refuse only at the rename, after the whole survey.
bool StickyFolderRefusesReplacing(const std::string& folder, const struct stat& file) {
  struct stat dir;
  if (stat(folder.c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX)) return false;
  const uid_t me = geteuid();
  if (file.st_uid == me || dir.st_uid == me) return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) return true;
  return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) == 0;
}

// Named temporary files that a signal ending the process removes. A slot is published by its
// folder descriptor, written last, so the handler never sees half a name.
struct PendingName {
  std::atomic<bool> taken{false};
  std::atomic<int> dir_fd{-1};
  char name[NAME_MAX + 1];
};
constexpr int kPendingSlots = 16;
PendingName g_pending[kPendingSlots];

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGXFSZ};
struct sigaction g_previous[NSIG];

void RemovePendingNames() {
  for (PendingName& p : g_pending) {
    int fd = p.dir_fd.load();
    if (fd >= 0) unlinkat(fd, p.name, 0);
  }
}

void OnEndingSignal(int sig) {
  const struct sigaction& previous = g_previous[sig];
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    // The program handles this signal itself and abandons its files on the way out.
    previous.sa_handler(sig);
    return;
  }
  int saved = errno;
  RemovePendingNames();
  errno = saved;
  signal(sig, SIG_DFL);
  raise(sig);  // delivered as the handler returns: the process ends as the signal says
}

// Put in place whenever a named temporary file is made, so a handler the program set since the
// last time is found and called on.
void CatchEndingSignals() {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  for (int sig : kEndingSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if (!(old.sa_flags & SA_SIGINFO) &&
        (old.sa_handler == SIG_IGN || old.sa_handler == OnEndingSignal))
      continue;  // stays ignored, or is ours already
    g_previous[sig] = old;
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    for (int other : kEndingSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = old.sa_flags & SA_RESTART;  // system calls behave as the program set them
    sigaction(sig, &sa, nullptr);
  }
}

int TakePendingSlot(int dir_fd, const std::string& name) {
  CatchEndingSignals();
  for (int i = 0; i < kPendingSlots; ++i) {
    bool expected = false;
    if (!g_pending[i].taken.compare_exchange_strong(expected, true)) continue;
    std::memcpy(g_pending[i].name, name.c_str(), name.size() + 1);
    g_pending[i].dir_fd.store(dir_fd);
    return i;
  }
  return -1;  // more named files at once than slots: this one is removed by Abandon() only
}

void ReleasePendingSlot(int slot) {
  if (slot < 0) return;
  g_pending[slot].dir_fd.store(-1);
  g_pending[slot].taken.store(false);
}

std::string RandomTemporaryName() {
  static constexpr char kChars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  // The process id too: a forked child starts with its parent's generator.
  uint64_t bits = random() ^ (static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15u);
  std::string name = ".kova-";
  for (int i = 0; i < 6; ++i, bits /= sizeof kChars - 1) name += kChars[bits % (sizeof kChars - 1)];
  return name;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(std::string path, Mode mode, Options options, std::string* error) {
  Abandon();
  path_ = std::move(path);
  written_ = written_back_ = 0;
  auto fail = [&](int error_number, const char* reason = nullptr) {
    if (error) *error = path_ + ": " + (reason ? reason : std::strerror(error_number));
    Abandon();
    return false;
  };

  int descriptor = -1;
  if (int e = FollowLinks(path_, target_, descriptor)) return fail(e);
  if (descriptor >= 0) {
    if (options.refuse_special) return fail(0, "not a regular file");
    return OpenOwnDescriptor(descriptor) || fail(errno);
  }
  target_name_ = BaseName(target_);
  if (target_name_.empty() || target_name_ == "." || target_name_ == "..") return fail(EISDIR);
  // By path, not through the folder's descriptor: a run under a small descriptor limit
  // (ulimit -n) has the output's own one to spare and no more.
  const char* target = target_.c_str();
  struct stat old;
  target_existed_ = lstat(target, &old) == 0;
  if (!target_existed_ && errno != ENOENT) return fail(errno);
  if (target_existed_) {
    target_dev_ = old.st_dev;
    target_ino_ = old.st_ino;
    if (S_ISDIR(old.st_mode)) return fail(EISDIR);
    if (S_ISLNK(old.st_mode)) return fail(ELOOP);  // made a link since it was followed
    if (!S_ISREG(old.st_mode)) {
      if (options.refuse_special) return fail(0, "not a regular file");
      // Written through, as `>` would. The window must not wait for a FIFO's reader.
      const int wait = mode == Mode::Truncate ? O_NONBLOCK : 0;
      fd_ = open(target, O_WRONLY | O_NOCTTY | O_CLOEXEC | wait);
      if (fd_ < 0) return fail(errno);
      if (wait) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      way_ = Way::Stream;
    } else if (!(old.st_mode & S_IWUSR)) {
      return fail(EACCES);  // read-only, whoever asks
    } else if (mode == Mode::Truncate) {
      // Emptied only once the lock is held: another writer's file is never cut in its middle.
      fd_ = open(target, O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) return fail(errno);
      if (int e = WaitForFileLock(fd_, FileLockKind::kExclusive)) return fail(e);
      if (ftruncate(fd_, 0) != 0) return fail(errno);
      way_ = Way::Stream;
    } else {
      if (faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) return fail(errno);
      bool in_place = old.st_nlink > 1 || StickyFolderRefusesReplacing(FolderOf(target_), old);
      if (!in_place) {
        int e = OpenTemporary(options.unnamed_temporary);
        if (e == EACCES || e == EPERM) in_place = true;  // a folder the user may not write
        else if (e) return fail(e);
      }
      if (in_place) {
        fd_ = open(target, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return fail(errno);
        way_ = Way::HeldInPlace;
      } else {
        keep_from_ = old;  // applied at Close(): a write by a user clears set-ID bits
        keep_owner_and_mode_ = true;
      }
    }
  } else if (mode == Mode::Truncate) {
    fd_ = open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) return fail(errno);
    way_ = Way::Stream;
  } else if (int e = OpenTemporary(options.unnamed_temporary)) {
    return fail(e);
  }

  return Opened();
}

bool OutputFile::Opened() {
  struct stat now;
  if (fstat(fd_, &now) == 0) {
    written_dev_ = now.st_dev;
    written_ino_ = now.st_ino;
  }
  if (way_ != Way::HeldInPlace) buffer_.reserve(kBufferSize);
  return true;
}

bool OutputFile::OpenOwnDescriptor(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0) return false;
  if ((flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return false;
  }
  // A copy of the descriptor: writes go where the shell's redirection put it, at its offset,
  // appending after `>>`, as a write to standard output would.
  fd_ = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) return false;
  way_ = Way::Stream;
  target_ = path_;
  target_name_ = BaseName(path_);
  return Opened();
}

int OutputFile::OpenTemporary(bool unnamed) {
  if (unnamed) {
    // Honours the umask, as a plain create would; a replaced file's mode is set afterwards.
    fd_ = open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      way_ = Way::Temporary;
      return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  // A named file: the folder's descriptor is kept for removing the name on a signal.
  dir_fd_ = open(FolderOf(target_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) return errno;
  const mode_t mask = umask(0);
  umask(mask);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name_ = RandomTemporaryName();
    temp_slot_ = TakePendingSlot(dir_fd_, temp_name_);
    fd_ = openat(dir_fd_, temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      fchmod(fd_, 0666 & ~mask);
      way_ = Way::Temporary;
      return 0;
    }
    int e = errno;
    ReleaseTemporaryName(/*remove=*/false);
    if (e != EEXIST) return e;
  }
  return EEXIST;
}

void OutputFile::KeepOwnerAndMode(const struct stat& old) {
  mode_t mode = old.st_mode & 07777;
  bool owner_kept = old.st_uid == geteuid();
  bool group_kept = old.st_gid == getegid();
  if (!owner_kept || !group_kept) {
    if (fchown(fd_, old.st_uid, old.st_gid) == 0) {
      owner_kept = group_kept = true;
    } else if (!group_kept && fchown(fd_, static_cast<uid_t>(-1), old.st_gid) == 0) {
      group_kept = true;  // a group the user belongs to
    }
  }
  // A set-ID bit on a file of another owner or group would lend the writer's rights.
  if (!owner_kept) mode &= ~(S_ISUID | S_ISGID);
  if (!group_kept) mode &= ~S_ISGID;
  fchmod(fd_, mode);
}

void OutputFile::Fail(int error_number) { Fail(std::strerror(error_number)); }

void OutputFile::Fail(const char* reason) {
  std::string message = path_ + ": " + reason;
  Abandon();
  throw FileWriteError(message);
}

void OutputFile::Flush() {
  WriteOut(buffer_);
  buffer_.clear();
}

void OutputFile::WriteOut(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  written_ += bytes.size();
  if (way_ == Way::Temporary && written_ - written_back_ >= kWritebackStep) {
    // The file is flushed to the disk before it gets its name. Starting that now, a piece at a
    // time, lets the disk work while the rest is made, instead of all of it waiting at the end.
    // Only a start: errors are the final fsync's to report.
    (void)sync_file_range(fd_, static_cast<off_t>(written_back_),
                          static_cast<off_t>(written_ - written_back_), SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
  }
}

void OutputFile::Write(std::string_view bytes) {
  if (fd_ < 0) throw FileWriteError(path_ + ": not open");
  if (way_ == Way::HeldInPlace) {
    buffer_.append(bytes);  // the old content stays whole until Close()
    return;
  }
  if (buffer_.size() + bytes.size() > kBufferSize) Flush();
  if (bytes.size() >= kDirectWrite) {
    // Large enough to be worth a call of its own: written from where it lies, not copied into
    // the buffer first.
    Flush();
    WriteOut(bytes);
    return;
  }
  buffer_.append(bytes);
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  switch (way_) {
    case Way::Stream:
      Flush();
      break;
    case Way::Temporary:
      Flush();
      if (keep_owner_and_mode_) KeepOwnerAndMode(keep_from_);
      if (fsync(fd_) != 0) Fail(errno);
      CommitTemporary();
      break;
    case Way::HeldInPlace:
      CommitHeldInPlace();
      break;
    case Way::Closed:
      break;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) Fail(errno);
  Abandon();  // the folder's descriptor; nothing is left to remove
}

int OutputFile::LinkUnnamed(const std::string& name) {
  char proc_path[64];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd_);
  if (linkat(AT_FDCWD, proc_path, dir_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  // No /proc: the direct form, which needs a privilege.
  return linkat(fd_, "", dir_fd_, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

void OutputFile::CommitTemporary() {
  if (dir_fd_ < 0) dir_fd_ = open(FolderOf(target_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) Fail(errno);
  if (temp_name_.empty()) {  // unnamed until now
    if (!target_existed_) {
      int e = LinkUnnamed(target_name_);  // the name appears with the whole content at once
      if (e == 0) return;
      if (e != EEXIST) Fail(e);
    }
    // A name of its own to rename over the old file: link() never replaces.
    for (int attempt = 0;; ++attempt) {
      temp_name_ = RandomTemporaryName();
      temp_slot_ = TakePendingSlot(dir_fd_, temp_name_);
      int e = LinkUnnamed(temp_name_);
      if (e == 0) break;
      ReleaseTemporaryName(/*remove=*/false);
      if (e != EEXIST || attempt == 100) Fail(e);
    }
  }
  // Only a regular file is renamed over: a link, a FIFO or a folder that took the name while the
  // list was made stays as it is.
  struct stat now;
  if (fstatat(dir_fd_, target_name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(now.st_mode)) Fail("no longer a regular file; left as it is");
  } else if (errno != ENOENT) {
    Fail(errno);
  }
  if (renameat(dir_fd_, temp_name_.c_str(), dir_fd_, target_name_.c_str()) != 0) Fail(errno);
  ReleaseTemporaryName(/*remove=*/false);
  // The folder is not synced: the rename is atomic either way, and a power cut that undoes it
  // leaves the previous whole file.
}

void OutputFile::CommitHeldInPlace() {
  const auto size = static_cast<off_t>(buffer_.size());
  // From the first byte to the flush, so a second writer in place waits and the file ends as
  // one whole content, never one's start and the other's tail. Released as fd_ is closed.
  if (int e = WaitForFileLock(fd_, FileLockKind::kExclusive)) Fail(e);
  // A file size limit would stop the writes part way, after the old content was overwritten.
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur)
    Fail(EFBIG);
  // The room first, without changing the size: a disk too full for the new content fails here,
  // before a byte of the old one is overwritten. File systems that cannot reserve go on.
  if (size > 0 && fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS && errno != EINVAL)
    Fail(errno);
  off_t at = 0;
  while (at < size) {
    ssize_t n = pwrite(fd_, buffer_.data() + at, static_cast<size_t>(size - at), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    at += n;
  }
  if (ftruncate(fd_, size) != 0 || fsync(fd_) != 0) Fail(errno);
  buffer_.clear();
  buffer_.shrink_to_fit();
}

void OutputFile::ReleaseTemporaryName(bool remove) noexcept {
  if (remove && !temp_name_.empty() && dir_fd_ >= 0) unlinkat(dir_fd_, temp_name_.c_str(), 0);
  ReleasePendingSlot(temp_slot_);
  temp_slot_ = -1;
  temp_name_.clear();
}

void OutputFile::Abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ReleaseTemporaryName(/*remove=*/true);
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
  way_ = Way::Closed;
  keep_owner_and_mode_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

bool OutputFile::IsThisOutput(std::string_view folder, std::string_view name) const {
  if (name != target_name_ && (temp_name_.empty() || name != temp_name_)) return false;
  std::string full(folder);
  if (full.empty() || full.back() != '/') full += '/';
  full += name;
  struct stat st;
  if (lstat(full.c_str(), &st) != 0) return false;
  return (st.st_dev == written_dev_ && st.st_ino == written_ino_) ||
         (target_existed_ && st.st_dev == target_dev_ && st.st_ino == target_ino_);
}

void RemoveTemporaryOutputsOnSignal() noexcept {
  const int saved = errno;
  RemovePendingNames();
  errno = saved;
}

}  // namespace kova
