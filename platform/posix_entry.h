#pragma once
// Reading one open folder on Linux: getdents64 for the names, fstatat relative to the folder for
// each entry's size, mode and time (but for the folders the listing names as such). Shared by
// both folder sources.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <climits>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/attributes.h"
#include "core/folder_source.h"

namespace kova {

// Failures that say nothing about the folder but that the process ran short of descriptors or
// memory: they end the search instead of passing the folder by.
inline bool IsResourceShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// The message of a search that ran short: which folder, the system's reason and, for
// descriptors, the limit to raise.
std::string ShortageMessage(std::string_view path, int error);

// Opens the folder the user named, `path` (relative to `dir`, or absolute), for reading, also
// when it is longer than the system's path limit: then it is opened a part at a time, each part
// below the limit. Links on the way are followed, as in any path the user gives. -1 with errno
// set on failure.
int OpenFolderAt(int dir, std::string_view path);

// Opens the folder `below` ("name" or "name/name/...", no "." or ".." parts) below the open
// folder `dir` without following a link anywhere on the way, whatever its length: a folder of
// the tree swapped for a link fails (ELOOP or ENOTDIR) instead of leading out of the tree.
// -1 with errno set on failure.
int OpenFolderBeneath(int dir, std::string_view below);
// The same one name at a time, each opened from the descriptor of the folder above it: what
// OpenFolderBeneath does where the kernel cannot refuse links on a whole path in one call.
int OpenFolderNameByName(int dir, std::string_view below);

inline uint32_t AttributesOf(const struct stat& st, std::string_view name) {
  uint32_t a = 0;
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') a |= kAttrHidden;
  if (S_ISDIR(st.st_mode))
    a |= kAttrFolder;
  else if (S_ISLNK(st.st_mode))
    a |= kAttrLink;
  else if (!S_ISREG(st.st_mode))
    a |= kAttrSystem;  // device, FIFO, socket
  return a;
}

// Whether the listing's type of an entry says it is a folder: DT_DIR is never given for a symbolic
// link. Such an entry needs no fstatat. Folders are entered and never become rows, so nothing of
// a folder's own size, mode or time is used, and a tree's folders are one request in twenty of
// its walk. A file system that does not tell the type (DT_UNKNOWN) is asked as before.
inline bool ListedAsFolder(unsigned char type) { return type == DT_DIR; }

// The entry of a folder known from the listing: no size, no time, the folder bit alone.
inline void ListedFolderEntry(std::string_view name, DirEntry& e) {
  e.name = name;
  e.size = 0;
  e.attr = kAttrFolder;
  e.stamp = LocalStamp{};
}

// Fills the size and attributes of the entry `name` (NUL-terminated) of the open folder `fd`, and
// `mtime`, its time as a Unix time. 0 when done, else the errno of the failed fstatat (ENOENT:
// gone since the listing).
inline int StatEntryTime(int fd, const char* name, std::string_view view, DirEntry& e,
                         std::time_t& mtime) {
  struct stat st;
  if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  e.name = view;
  e.size = static_cast<int64_t>(st.st_size);
  e.attr = AttributesOf(st, view);
  mtime = st.st_mtim.tv_sec;
  return 0;
}

// The same with the time as a local stamp.
inline int StatEntry(int fd, const char* name, std::string_view view, DirEntry& e) {
  std::time_t mtime = 0;
  const int err = StatEntryTime(fd, name, view, e, mtime);
  if (err == 0) e.stamp = LocalStamp::FromUnix(mtime);
  return err;
}

// Calls on_name(cname, name, type) with the NUL-terminated name and the listing's type (DT_REG,
// DT_DIR, DT_UNKNOWN, ...) of every entry of the open folder `fd` but "." and "..", in the file
// system's order. 0 when every name was read, else the errno of the failed read.
template <typename OnName>
int ReadFolderNames(int fd, std::vector<char>& buffer, OnName&& on_name) {
  // The kernel's record: inode, offset, record length, type, then the NUL-terminated name.
  constexpr size_t kReclenAt = 16, kTypeAt = 18, kNameAt = 19;
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (long off = 0; off < n;) {
      const char* rec = buffer.data() + off;
      unsigned short reclen;
      std::memcpy(&reclen, rec + kReclenAt, sizeof reclen);
      off += reclen;
      const char* cname = rec + kNameAt;
      std::string_view name(cname);
      if (name == "." || name == "..") continue;  // never entered nor listed: spare the stat
      on_name(cname, name, static_cast<unsigned char>(rec[kTypeAt]));
    }
  }
}

// Calls on_entry(name, entry) for every entry of the open folder `fd` but "." and "..".
// 0 when the folder was read completely, else the errno of the first failure (an entry that
// could not be examined, or a read error); entries that vanished since the listing are skipped
// silently.
template <typename OnEntry>
int ReadFolderEntries(int fd, std::vector<char>& buffer, OnEntry&& on_entry) {
  int first_error = 0;
  DirEntry e;
  int read_error = ReadFolderNames(fd, buffer, [&](const char* cname, std::string_view name,
                                                   unsigned char type) {
    if (ListedAsFolder(type)) {
      ListedFolderEntry(name, e);
      on_entry(name, e);
      return;
    }
    int err = StatEntry(fd, cname, name, e);
    if (err == 0)
      on_entry(name, e);
    else if (err != ENOENT && first_error == 0)  // gone since the listing is no fault; no x bit
      first_error = err;                         // on the folder is
  });
  return first_error != 0 ? first_error : read_error;
}

}  // namespace kova
