#include "platform/folder_listing.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "core/attributes.h"
#include "core/parallel.h"
#include "platform/posix_entry.h"
#include "platform/read_pace.h"

namespace kova {

namespace {

// A folder of this many entries shares its stat calls with one more thread (up to the walk's
// reader count): below it, handing a part over costs more than it saves.
constexpr size_t kEntriesPerStatThread = 4096;
// When reads are slow, a folder's entries are examined in parts of this many, each by whichever
// pool thread is free, up to kSlowStatThreads at once: a folder of 20 entries then has 10
// requests in flight, not one.
constexpr size_t kSlowEntriesPerPart = 2;
constexpr unsigned kSlowStatThreads = 64;
// While the pace of the reads is not known, entries are examined and timed this many at a time,
// so a first folder of hundreds of entries on a slow share is shared out once that shows.
constexpr size_t kJudgingStep = 8;
// Entries and bytes of names a listing has room for before it first grows.
constexpr size_t kEntriesAtFirst = 32;
constexpr uint32_t kGone = UINT32_MAX;  // name_len of an entry gone since the listing

}  // namespace

OpenFolder::~OpenFolder() {
  close(fd_);
  if (count_ != nullptr) count_->fetch_sub(1, std::memory_order_relaxed);
}

void FolderListing::Forget() {
  open_error = error = shortage = 0;
  std::vector<StoredEntry>().swap(entries);
  std::string().swap(names);
  subfolders.clear();
  next_subfolder = 0;
  bytes = 0;
}

void FolderListing::Read(const ReadContext& cx, std::vector<char>& dirents) {
  int fd = -1;
  try {
    const int refused = cx.before_open != nullptr && *cx.before_open ? (*cx.before_open)(path) : 0;
    auto open = [&] {
      fd = OpenFolderBeneath(base->fd(), std::string_view(path).substr(below_base_at));
    };
    if (refused != 0)
      errno = refused;
    else if (cx.pace.Known())
      open();
    else
      cx.pace.Time(1, open);
  } catch (const std::bad_alloc&) {
    if (fd >= 0) close(fd);
    shortage = ENOMEM;  // the base stays for another try
    return;
  }
  if (fd < 0) {
    open_error = errno;
    if (!IsResourceShortage(open_error)) base.reset();
    else shortage = open_error;  // the base stays for another try
    return;
  }
  List(fd, nullptr, base, cx, dirents);
  // Read: the folder above need not stay open for it (the last to open from it closes it),
  // unless its sub-folders open from there too.
  if (shortage == 0) base.reset();
}

void FolderListing::ReadOpen(const std::shared_ptr<const OpenFolder>& top, const ReadContext& cx,
                             std::vector<char>& dirents) {
  List(top->fd(), top, nullptr, cx, dirents);
}

void FolderListing::List(int fd, std::shared_ptr<const OpenFolder> self,
                         std::shared_ptr<const OpenFolder> above, const ReadContext& cx,
                         std::vector<char>& dirents) {
  // Closes the descriptor on every way out unless it is kept for the sub-folders.
  struct Guard {
    int fd;
    ~Guard() {
      if (fd >= 0) close(fd);
    }
  } guard{self ? -1 : fd};
  try {
    entries.reserve(kEntriesAtFirst);
    names.reserve(kEntriesAtFirst * 24);
    auto list = [&] {
      error = ReadFolderNames(fd, dirents, [&](const char*, std::string_view name, unsigned char type) {
        const bool folder = ListedAsFolder(type);
        entries.push_back({static_cast<uint32_t>(names.size()), static_cast<uint32_t>(name.size()),
                           0, 0, folder ? uint32_t{kAttrFolder} : 0u, {}, folder});
        names.append(name);
        names += '\0';  // fstatat takes the name from here
      });
    };
    if (cx.pace.Known())
      list();
    else
      cx.pace.Time(1, list);
    if (IsResourceShortage(error)) shortage = error;
    Examine(fd, cx);

    const bool has_subs = std::any_of(entries.begin(), entries.end(),
                                      [](const StoredEntry& s) { return s.attr & kAttrFolder; });
    if (has_subs && !self) {
      // Kept while descriptors allow, so the sub-folders open from it by their one name; else
      // they open from this folder's own base, a name at a time.
      if (cx.kept.fetch_add(1, std::memory_order_relaxed) < cx.keep_limit) {
        try {
          self = std::make_shared<OpenFolder>(fd, &cx.kept);
        } catch (const std::bad_alloc&) {
          cx.kept.fetch_sub(1, std::memory_order_relaxed);
          throw;
        }
        guard.fd = -1;
      } else {
        cx.kept.fetch_sub(1, std::memory_order_relaxed);
      }
    }
    if (has_subs && self)
      MakeSubfolders(std::move(self), true);
    else if (has_subs)
      MakeSubfolders(std::move(above), false);
    bytes = static_cast<int64_t>(entries.capacity() * sizeof(StoredEntry) + names.capacity() +
                                 subfolders.size() * (sizeof(FolderListing) + 48 + path.size()));
  } catch (const std::bad_alloc&) {
    Forget();
    shortage = ENOMEM;
  }
}

void FolderListing::Examine(int fd, const ReadContext& cx) {
  std::atomic<int> stat_error{0};
  auto examine = [&](size_t first, size_t last) {
    DirEntry e;
    for (size_t i = first; i < last; ++i) {
      StoredEntry& s = entries[i];
      if (s.listed_folder) continue;
      const char* cname = names.data() + s.name_at;
      const int err = StatEntryTime(fd, cname, {cname, s.name_len}, e, s.mtime);
      if (err != 0) {
        int none = 0;  // gone since the listing is no fault; no x bit on the folder is
        if (err != ENOENT) stat_error.compare_exchange_strong(none, err, std::memory_order_relaxed);
        s.name_len = kGone;
        continue;
      }
      s.size = e.size;
      s.attr = e.attr;
    }
    // The local times after the stats, not between them: each fstatat passes through enough of
    // the kernel to push the time zone's tables out of the caches.
    for (size_t i = first; i < last; ++i)
      if (StoredEntry& s = entries[i]; s.name_len != kGone && !s.listed_folder)
        s.stamp = LocalStamp::FromUnix(s.mtime);
  };
  const size_t n = entries.size();
  size_t done = 0;
  while (done < n && !cx.pace.Known()) {
    const size_t to = std::min(n, done + kJudgingStep);
    cx.pace.Time(to - done, [&] { examine(done, to); });
    done = to;
  }
  const size_t rest = n - done;
  if (cx.pace.Slow() && rest > kSlowEntriesPerPart) {
    // Each request waits for the device or the server: what counts is how many are outstanding.
    const size_t parts = (rest + kSlowEntriesPerPart - 1) / kSlowEntriesPerPart;
    ParallelFor(parts, kSlowStatThreads, [&](size_t p) {
      examine(done + p * kSlowEntriesPerPart, std::min(n, done + (p + 1) * kSlowEntriesPerPart));
    });
  } else if (const size_t parts = std::min<size_t>(cx.stat_threads, rest / kEntriesPerStatThread);
             parts > 1) {
    ParallelFor(parts, static_cast<unsigned>(parts), [&](size_t p) {
      examine(done + rest * p / parts, done + rest * (p + 1) / parts);
    });
  } else {
    examine(done, n);
  }
  const int se = stat_error.load();
  if (se != 0 && error == 0) error = se;
  if (IsResourceShortage(se)) shortage = se;
  // Entries gone since the listing drop out.
  std::erase_if(entries, [](const StoredEntry& s) { return s.name_len == kGone; });
}

void FolderListing::MakeSubfolders(std::shared_ptr<const OpenFolder> base_of_subs, bool from_here) {
  const char* separator = path.back() == '/' ? "" : "/";
  for (const StoredEntry& s : entries) {
    if (!(s.attr & kAttrFolder)) continue;
    std::string_view name(names.data() + s.name_at, s.name_len);
    auto sub = std::make_shared<FolderListing>();
    sub->path.reserve(path.size() + 1 + name.size());
    sub->path.assign(path);
    sub->path += separator;
    sub->name_at = sub->path.size();
    sub->path.append(name);
    sub->base = base_of_subs;
    sub->below_base_at = from_here ? sub->name_at : below_base_at;
    sub->walk = walk;
    subfolders.push_back(std::move(sub));
  }
}

}  // namespace kova
