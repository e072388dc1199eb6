#include "platform/parallel_folder_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstddef>

#include "core/attributes.h"
#include "platform/cpu_budget.h"
#include "platform/posix_entry.h"

namespace kova {

namespace {

// How many folders the workers may read beyond what the walk has taken: bounds memory and open
// descriptors while keeping every worker busy.
constexpr size_t kReadAheadLimit = 512;

// A folder gets one more thread for its fstatat calls per this many entries (up to the source's
// thread count): below it, starting a thread costs more than it saves.
constexpr size_t kEntriesPerStatThread = 4096;

// A descriptor shared by a folder's queued sub-folders, which open themselves relative to it; the
// last one to open closes it.
struct SharedFd {
  int fd = -1;
  explicit SharedFd(int f) : fd(f) {}
  ~SharedFd() {
    if (fd >= 0) close(fd);
  }
};

struct StoredEntry {
  uint32_t name_at, name_len;
  int64_t size;
  uint32_t attr;
  LocalStamp stamp;
};

}  // namespace

struct ParallelFolderSource::Listing {
  enum class State { Queued, Reading, Read };

  std::string path;
  size_t name_at = 0;                  // the folder's name is path.substr(name_at)
  std::shared_ptr<SharedFd> parent;    // null for the searched folder
  uint64_t walk = 0;                   // the walk it was queued for
  State state = State::Queued;

  // Filled when read.
  bool open_failed = false;
  int error = 0;                       // errno of the failed open, or of what broke the listing
  std::vector<StoredEntry> entries;
  std::string names;
  std::vector<std::shared_ptr<Listing>> subfolders;  // in entry order
  size_t next_subfolder = 0;                         // the walk's cursor

  unsigned split_threads = 1;          // threads a folder of very many entries may use

  void Read(std::vector<char>& buffer);
};

void ParallelFolderSource::Listing::Read(std::vector<char>& buffer) {
  int fd;
  if (parent) {
    std::string name = path.substr(name_at);
    fd = openat(parent->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    parent.reset();
  } else {
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    open_failed = true;
    error = errno;
    return;
  }
  auto shared = std::make_shared<SharedFd>(fd);

  // The names first (one getdents64 pass), then the entries' details: a folder of very many
  // entries shares its fstatat calls out among threads of its own, which a folder at a time
  // could not use.
  constexpr uint32_t kGone = UINT32_MAX;
  int read_error = ReadFolderNames(fd, buffer, [&](const char*, std::string_view name) {
    entries.push_back({static_cast<uint32_t>(names.size()), static_cast<uint32_t>(name.size()),
                       0, 0, {}});
    names.append(name);
    names += '\0';  // fstatat takes the name from here
  });
  std::atomic<int> stat_error{0};
  auto examine = [&](size_t first, size_t last) {
    DirEntry e;
    for (size_t i = first; i < last; ++i) {
      StoredEntry& s = entries[i];
      const char* cname = names.data() + s.name_at;
      int err = StatEntry(fd, cname, {cname, s.name_len}, e);
      if (err != 0) {
        int none = 0;
        if (err != ENOENT) stat_error.compare_exchange_strong(none, err, std::memory_order_relaxed);
        s.name_len = kGone;
        continue;
      }
      s.size = e.size;
      s.attr = e.attr;
      s.stamp = e.stamp;
    }
  };
  const size_t n = entries.size();
  const size_t parts = std::min<size_t>(split_threads, n / kEntriesPerStatThread);
  if (parts > 1) {
    std::vector<std::thread> helpers;
    for (size_t p = 1; p < parts; ++p)
      helpers.emplace_back(examine, n * p / parts, n * (p + 1) / parts);
    examine(0, n / parts);
    for (auto& t : helpers) t.join();
  } else {
    examine(0, n);
  }
  error = stat_error.load() != 0 ? stat_error.load() : read_error;

  // Entries gone since the listing drop out; the sub-folders are queued in entry order.
  const char* separator = path.back() == '/' ? "" : "/";
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (entries[i].name_len == kGone) continue;
    entries[kept++] = entries[i];
    const StoredEntry& s = entries[kept - 1];
    std::string_view name(names.data() + s.name_at, s.name_len);
    if (s.attr & kAttrFolder) {
      auto sub = std::make_shared<Listing>();
      sub->path = path + separator;
      sub->name_at = sub->path.size();
      sub->path.append(name);
      sub->parent = shared;
      sub->walk = walk;
      sub->split_threads = split_threads;
      subfolders.push_back(std::move(sub));
    }
  }
  entries.resize(kept);
}

ParallelFolderSource::ParallelFolderSource(unsigned threads) {
  PrepareLocalTime();
  if (threads == 0) threads = std::clamp(UsableCpus(), 1u, 8u);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

ParallelFolderSource::~ParallelFolderSource() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    stack_.clear();
  }
  work_ready_.notify_all();
  for (auto& t : workers_) t.join();
}

void ParallelFolderSource::Schedule(Listing& read) {
  for (auto it = read.subfolders.rbegin(); it != read.subfolders.rend(); ++it)
    stack_.push_back(*it);
}

void ParallelFolderSource::Work() {
  std::vector<char> buffer(64 * 1024);
  std::unique_lock lock(mu_);
  for (;;) {
    work_ready_.wait(lock, [&] {
      return stopping_ || (!stack_.empty() && read_ahead_ < kReadAheadLimit);
    });
    if (stopping_) return;
    std::shared_ptr<Listing> next = std::move(stack_.back());
    stack_.pop_back();
    if (next->state != Listing::State::Queued) continue;  // the walk took it itself
    next->state = Listing::State::Reading;
    lock.unlock();
    next->Read(buffer);
    lock.lock();
    next->state = Listing::State::Read;
    if (next->walk != walk_) continue;  // read for a walk that has ended: nobody will take it
    ++read_ahead_;
    size_t queued = next->subfolders.size();
    Schedule(*next);
    if (walk_waiting_) read_done_.notify_one();
    // This worker goes on with one of the new sub-folders; wake others for the rest.
    for (size_t i = 1; i < queued && i < workers_.size(); ++i) work_ready_.notify_one();
  }
}

void ParallelFolderSource::WaitUntilRead(const std::shared_ptr<Listing>& listing) {
  std::unique_lock lock(mu_);
  if (listing->state == Listing::State::Queued) {
    // Nobody has started it: reading it here is quicker than waiting for a worker.
    listing->state = Listing::State::Reading;
    lock.unlock();
    thread_local std::vector<char> buffer(64 * 1024);
    listing->Read(buffer);
    lock.lock();
    listing->state = Listing::State::Read;
    ++read_ahead_;
    size_t queued = listing->subfolders.size();
    Schedule(*listing);
    for (size_t i = 0; i < queued && i < workers_.size(); ++i) work_ready_.notify_one();
    return;
  }
  walk_waiting_ = true;
  read_done_.wait(lock, [&] { return listing->state == Listing::State::Read; });
  walk_waiting_ = false;
}

FolderSource::Handle ParallelFolderSource::Publish(std::shared_ptr<Listing> listing) {
  bool room_freed;
  {
    std::lock_guard lock(mu_);
    room_freed = read_ahead_-- == kReadAheadLimit;  // delivered to the walk
  }
  if (room_freed) work_ready_.notify_all();
  if (listing->open_failed) return kNone;
  Handle h;
  if (!free_handles_.empty()) {
    h = free_handles_.back();
    free_handles_.pop_back();
    handles_[h] = std::move(listing);
  } else {
    h = static_cast<Handle>(handles_.size());
    handles_.push_back(std::move(listing));
  }
  return h;
}

FolderSource::Handle ParallelFolderSource::OpenTop(std::string_view path) {
  auto top = std::make_shared<Listing>();
  top->path.assign(path);
  top->split_threads = static_cast<unsigned>(workers_.size());
  {
    // A new walk: what an earlier one (a cancelled search) left queued or read ahead goes.
    std::lock_guard lock(mu_);
    ++walk_;
    stack_.clear();
    skipped_.clear();
    read_ahead_ = 0;
    top->walk = walk_;
  }
  WaitUntilRead(top);
  return Publish(std::move(top));
}

FolderSource::Handle ParallelFolderSource::OpenChild(Handle parent, std::string_view name,
                                                     std::string_view path) {
  Listing& p = *handles_[parent];
  std::shared_ptr<Listing> sub;
  // The walk opens the sub-folders in entry order; the search is for callers that do not.
  if (p.next_subfolder < p.subfolders.size() &&
      p.subfolders[p.next_subfolder]->path == path) {
    sub = std::move(p.subfolders[p.next_subfolder++]);
  } else {
    for (auto& s : p.subfolders)
      if (s && s->path == path) sub = std::move(s);
  }
  if (!sub) {
    skipped_.push_back({std::string(path), ENOENT});
    return kNone;
  }
  (void)name;
  WaitUntilRead(sub);
  if (sub->open_failed) skipped_.push_back({sub->path, sub->error});
  return Publish(sub);
}

void ParallelFolderSource::ReadAll(Handle folder, EntrySink& sink) {
  Listing& l = *handles_[folder];
  DirEntry e;
  for (const StoredEntry& s : l.entries) {
    e.name = std::string_view(l.names).substr(s.name_at, s.name_len);
    e.size = s.size;
    e.attr = s.attr;
    e.stamp = s.stamp;
    sink.OnEntry(e);
  }
  if (l.error != 0) skipped_.push_back({l.path, l.error});
  // The entries are delivered once; their memory can go.
  std::vector<StoredEntry>().swap(l.entries);
  std::string().swap(l.names);
}

void ParallelFolderSource::Close(Handle folder) {
  handles_[folder].reset();
  free_handles_.push_back(folder);
}

}  // namespace kova
