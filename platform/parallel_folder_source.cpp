#include "platform/parallel_folder_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "core/attributes.h"
#include "platform/posix_entry.h"

namespace kova {

namespace {

// How many folders the workers may read beyond what the walk has taken: bounds memory and open
// descriptors while keeping every worker busy.
constexpr size_t kReadAheadLimit = 512;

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
  bool incomplete = false;
  std::vector<StoredEntry> entries;
  std::string names;
  std::vector<std::shared_ptr<Listing>> subfolders;  // in entry order
  size_t next_subfolder = 0;                         // the walk's cursor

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
    return;
  }
  auto shared = std::make_shared<SharedFd>(fd);
  const char* separator = path.back() == '/' ? "" : "/";
  incomplete = !ReadFolderEntries(fd, buffer, [&](std::string_view name, const DirEntry& e) {
    entries.push_back({static_cast<uint32_t>(names.size()), static_cast<uint32_t>(name.size()),
                       e.size, e.attr, e.stamp});
    names.append(name);
    if ((e.attr & kAttrFolder) && name != "." && name != "..") {
      auto sub = std::make_shared<Listing>();
      sub->path = path + separator;
      sub->name_at = sub->path.size();
      sub->path.append(name);
      sub->parent = shared;
      sub->walk = walk;
      subfolders.push_back(std::move(sub));
    }
  });
}

ParallelFolderSource::ParallelFolderSource(unsigned threads) {
  PrepareLocalTime();
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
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
  {
    // A new walk: what an earlier one (a cancelled search) left queued or read ahead goes.
    std::lock_guard lock(mu_);
    ++walk_;
    stack_.clear();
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
    ++unreadable_;
    return kNone;
  }
  (void)name;
  WaitUntilRead(sub);
  Handle h = Publish(sub);
  if (h == kNone) ++unreadable_;
  return h;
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
  if (l.incomplete) ++unreadable_;
  // The entries are delivered once; their memory can go.
  std::vector<StoredEntry>().swap(l.entries);
  std::string().swap(l.names);
}

void ParallelFolderSource::Close(Handle folder) {
  handles_[folder].reset();
  free_handles_.push_back(folder);
}

}  // namespace kova
