#include "platform/parallel_folder_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#include "core/parallel.h"
#include "platform/posix_entry.h"

namespace kova {

namespace {

// More readers gain nothing on a local disk: the file system's own locks are the limit.
constexpr unsigned kMostLocalReaders = 8;

int DescriptorLimit() {
  rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY ||
      lim.rlim_cur > (1u << 30))
    return 1 << 30;
  return static_cast<int>(lim.rlim_cur);
}

// Descriptor numbers below the limit still free: an open fails once none is.
int FreeDescriptors() {
  const int limit = DescriptorLimit();
  int open_below = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int fd = std::atoi(e->d_name);
      if (fd != own && fd < limit) ++open_below;
    }
    closedir(d);
    return limit - open_below;
  }
  // No /proc (or no descriptor left to read it): ask each number below the limit.
  const int probe = std::min(limit, 1 << 16);
  for (int fd = 0; fd < probe; ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++open_below;
  return limit - open_below;
}

bool IsDescriptorShortage(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace

ParallelFolderSource::ParallelFolderSource(unsigned readers, ReadSpeed speed, TestHooks hooks)
    : slow_from_start_(speed == ReadSpeed::Slow), hooks_(std::move(hooks)),
      walk_dirents_(64 * 1024) {
  PrepareLocalTime();
  if (readers == 0) {
    // On one CPU a reader only takes turns with the walk's thread: the walk reads alone there
    // (until reads turn out slow).
    const unsigned cpus = WorkerBudget();
    readers = cpus == 1 ? 0 : std::min(cpus, kMostLocalReaders);
  }
  local_readers_ = readers;
  most_readers_ = std::max(local_readers_, kSlowReaders);
  std::lock_guard lock(mu_);
  StartReaders(local_readers_);
}

ParallelFolderSource::~ParallelFolderSource() {
  EndWalk();
  {
    std::lock_guard lock(mu_);
    quit_ = true;
  }
  work_ready_.notify_all();
  for (auto& t : readers_) t.join();
}

unsigned ParallelFolderSource::Readers() {
  std::lock_guard lock(mu_);
  return static_cast<unsigned>(readers_.size());
}

void ParallelFolderSource::StartReaders(unsigned wanted) {
  while (!quit_ && readers_.size() < std::min(wanted, most_readers_)) {
    try {
      if (hooks_.may_start_reader && !hooks_.may_start_reader())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      readers_.emplace_back([this] { ReaderLoop(); });
    } catch (const std::exception&) {
      // The system has no thread to give (a limit of threads or of memory): carry on with the
      // readers there are, down to none, and do not ask again.
      most_readers_ = static_cast<unsigned>(readers_.size());
    }
  }
}

bool ParallelFolderSource::MayStartRead() const {
  const unsigned wanted = pace_.Slow() ? kSlowReaders : local_readers_;
  return !queue_.empty() && !read_ahead_stopped_ && reads_in_flight_ < wanted &&
         static_cast<int>(reads_in_flight_) < most_reads_in_flight_ &&
         bytes_ahead_ < kReadAheadBytes;
}

ReadContext ParallelFolderSource::Context() {
  return {pace_, kept_, keep_limit_, std::max(1u, local_readers_), &hooks_.before_open};
}

size_t ParallelFolderSource::QueueSubfolders(const Listing& read) {
  // Without readers (one CPU, reads not slow) nobody reads ahead, and a queue would only grow.
  if (readers_.empty() || read_ahead_stopped_ || read.walk != walk_number_) return 0;
  try {
    // The first sub-folder last, so that it is taken first.
    for (auto it = read.subfolders.rbegin(); it != read.subfolders.rend(); ++it) queue_.push_back(*it);
  } catch (const std::bad_alloc&) {
    // The walk's thread reads what could not be queued when it comes to it.
    read_ahead_stopped_ = true;
    return 0;
  }
  return std::min(read.subfolders.size(), readers_.size());
}

void ParallelFolderSource::Wake(size_t readers) {
  for (; readers > 0; --readers) work_ready_.notify_one();
}

void ParallelFolderSource::ReaderLoop() {
  std::vector<char> dirents;
  try {
    dirents.resize(64 * 1024);
  } catch (const std::bad_alloc&) {
    return;  // no memory for its buffer: this reader ends before it takes any folder
  }
  std::unique_lock lock(mu_);
  for (;;) {
    work_ready_.wait(lock, [&] { return quit_ || MayStartRead(); });
    if (quit_) return;
    std::shared_ptr<Listing> next = std::move(queue_.back());
    queue_.pop_back();
    if (next->stage != Listing::Stage::Waiting) continue;  // the walk's thread read it itself
    next->stage = Listing::Stage::Reading;
    ++reads_in_flight_;
    const ReadContext cx = Context();
    lock.unlock();
    next->Read(cx, dirents);
    lock.lock();
    --reads_in_flight_;
    if (next->shortage != 0) {
      // Short of descriptors or memory: no more reading ahead in this walk. The folder is left
      // to the walk's thread, which fails only if it cannot read it either.
      if (next->walk == walk_number_) read_ahead_stopped_ = true;
      next->Forget();
      next->stage = Listing::Stage::Waiting;
    } else {
      next->stage = Listing::Stage::Read;
      if (next->walk == walk_number_) bytes_ahead_ += next->bytes;
      // This reader goes on with one of the sub-folders; others are woken for the rest.
      const size_t queued = QueueSubfolders(*next);
      Wake(queued > 0 ? queued - 1 : 0);
      if (pace_.Slow()) StartReaders(kSlowReaders);
    }
    if (walk_waits_) read_done_.notify_all();
  }
}

void ParallelFolderSource::ReadOnWalkThread(Listing& listing) {
  const ReadContext cx = Context();
  listing.Read(cx, walk_dirents_);
  if (!IsDescriptorShortage(listing.shortage)) return;
  // Out of descriptors: let the readers' reads end and start no more, then try once more.
  {
    std::unique_lock lock(mu_);
    read_ahead_stopped_ = true;
    walk_waits_ = true;
    read_done_.wait(lock, [&] { return reads_in_flight_ == 0; });
    walk_waits_ = false;
  }
  listing.Forget();
  listing.Read(cx, walk_dirents_);
}

void ParallelFolderSource::TakeRead(const std::shared_ptr<Listing>& listing) {
  std::unique_lock lock(mu_);
  bool told = false;
  while (listing->stage == Listing::Stage::Reading) {
    if (hooks_.walk_waits && !told) {
      told = true;
      lock.unlock();
      hooks_.walk_waits(listing->path);
      lock.lock();
      continue;
    }
    walk_waits_ = true;
    read_done_.wait(lock);
  }
  walk_waits_ = false;
  if (listing->stage == Listing::Stage::Read) {
    // Taken by the walk: room to read ahead again.
    const bool was_full = bytes_ahead_ >= kReadAheadBytes;
    bytes_ahead_ -= listing->bytes;
    if (was_full && bytes_ahead_ < kReadAheadBytes) work_ready_.notify_all();
    return;
  }
  // Nobody has started it: reading it here is quicker than waiting for a reader.
  listing->stage = Listing::Stage::Reading;
  lock.unlock();
  ReadOnWalkThread(*listing);
  lock.lock();
  listing->stage = Listing::Stage::Read;
  if (listing->shortage != 0) return;
  const size_t queued = QueueSubfolders(*listing);
  if (pace_.Slow()) StartReaders(kSlowReaders);
  lock.unlock();
  Wake(queued);
}

FolderSource::Handle ParallelFolderSource::Publish(std::shared_ptr<Listing> listing) {
  if (listing->shortage != 0) {
    // The walk cannot go past this folder: a shorter list must not pass for the whole one.
    throw FolderSourceError(ShortageMessage(listing->path, listing->shortage));
  }
  if (listing->open_error != 0) {
    skipped_.push_back({listing->path, listing->open_error});
    return kNone;
  }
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
  EndWalk();
  skipped_.clear();
  const int fd = OpenFolderAt(AT_FDCWD, path);
  if (fd < 0) {
    if (IsResourceShortage(errno)) throw FolderSourceError(ShortageMessage(path, errno));
    return kNone;
  }
  auto top_fd = std::make_shared<const OpenFolder>(fd, nullptr);
  auto top = std::make_shared<Listing>();
  top->path.assign(path);
  {
    std::lock_guard lock(mu_);
    top->walk = walk_number_;
    read_ahead_stopped_ = false;
    bytes_ahead_ = 0;
    pace_.Restart(slow_from_start_);
    // Descriptors: what the process may still open, less a few for the rest of the program (an
    // output file, the window system) and two for the walk's own reads. Of the rest, a reader's
    // read takes up to two at a time (a folder opened a name at a time holds the one above it
    // for a moment), and what is left may be kept open for sub-folders to open from.
    const int free = FreeDescriptors() + kept_.load();  // those of an ended walk come back soon
    const int reserve = free >= 64 ? std::min(64, free / 8) : free >= 6 ? 2 : free >= 3 ? 1 : 0;
    const int avail = std::max(0, free - reserve - 2);
    most_reads_in_flight_ = avail / 4;
    keep_limit_ = avail - 2 * most_reads_in_flight_;
  }
  top->ReadOpen(top_fd, Context(), walk_dirents_);
  top_fd.reset();  // held from here by the sub-folders that open from it
  size_t queued = 0;
  {
    std::lock_guard lock(mu_);
    top->stage = Listing::Stage::Read;
    if (top->shortage == 0) queued = QueueSubfolders(*top);
  }
  Wake(queued);
  return Publish(std::move(top));
}

FolderSource::Handle ParallelFolderSource::OpenChild(Handle parent, std::string_view name,
                                                     std::string_view path) {
  (void)name;
  Listing& p = *handles_[parent];
  std::shared_ptr<Listing> sub;
  // The walk opens the sub-folders in entry order; the search is for callers that do not.
  if (p.next_subfolder < p.subfolders.size() && p.subfolders[p.next_subfolder]->path == path) {
    sub = std::move(p.subfolders[p.next_subfolder++]);
  } else {
    for (auto& s : p.subfolders)
      if (s && s->path == path) sub = std::move(s);
  }
  if (!sub) {
    skipped_.push_back({std::string(path), ENOENT});
    return kNone;
  }
  TakeRead(sub);
  return Publish(std::move(sub));
}

void ParallelFolderSource::ReadAll(Handle folder, EntrySink& sink) {
  Listing& l = *handles_[folder];
  DirEntry e;
  bytes_delivered_ = l.bytes;
  struct Delivered {
    int64_t& bytes;
    ~Delivered() { bytes = 0; }
  } delivered{bytes_delivered_};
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

uint64_t ParallelFolderSource::BytesHeld() const {
  std::lock_guard lock(mu_);
  return static_cast<uint64_t>(std::max<int64_t>(0, bytes_ahead_) + bytes_delivered_);
}

void ParallelFolderSource::Close(Handle folder) {
  handles_[folder].reset();
  free_handles_.push_back(folder);
  // The walk is over (or cancelled): nothing it leaves may hold memory or descriptors until the
  // next one.
  if (free_handles_.size() == handles_.size()) EndWalk();
}

void ParallelFolderSource::EndWalk() {
  std::vector<std::shared_ptr<Listing>> dropped;
  {
    std::lock_guard lock(mu_);
    ++walk_number_;
    dropped.swap(queue_);
    bytes_ahead_ = 0;
  }
  // Freed without the lock: the readers need not wait for it.
  dropped.clear();
  handles_.clear();
  free_handles_.clear();
}

}  // namespace kova
