#include "platform/parallel_folder_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <system_error>

#include "core/attributes.h"
#include "platform/cpu_budget.h"
#include "platform/posix_entry.h"
#include "platform/stat_helpers.h"
#include "platform/walk_place.h"

namespace kova {

namespace {

// A folder gets one more thread for its fstatat calls per this many entries (up to the source's
// thread count): below it, starting a thread costs more than it saves. (Slow reads are shared
// out in far smaller parts: see kSlowEntriesPerPart.)
constexpr size_t kEntriesPerStatThread = 4096;
// Threads examining parts of big folders, all folders together.
constexpr int kMostStatHelpers = 64;

// Reads are slow when a metadata request takes this long on average and most requests put the
// reading thread to sleep (it waited for the device or the server, not for a CPU). A warm local
// disk answers in a few microseconds without sleeping.
constexpr int64_t kSlowNanosPerRequest = 20'000;
constexpr double kSlowSleepsPerRequest = 0.3;
constexpr uint64_t kRequestsBeforeJudging = 20;  // about one folder
// When reads are slow, a folder's entries are examined in parts of this many, each part by
// whichever helper is free: a folder of 20 entries then has 10 requests in flight, not one.
// That is done only when the requests were judged to take kShareNanosPerRequest or more: handing
// a part over costs a lock and a wake-up, some microseconds (tens on a busy machine), which pays
// only against a request that waits several times as long. (A warm local disk answers in a few
// microseconds; a file server across a network in hundreds or more.)
constexpr size_t kSlowEntriesPerPart = 2;
constexpr int64_t kShareNanosPerRequest = 100'000;
// While reads are being judged, a folder's first entries are examined and timed this many at a
// time, so that a first folder of hundreds of entries on a slow file system is shared out once
// that shows (after some 20 requests), not after its last entry.
constexpr size_t kJudgingStep = 8;
// Until this many requests are timed every read is, then every kSampleEvery-th of a thread
// (getrusage costs a call).
constexpr uint64_t kRequestsAlwaysTimed = 512;
constexpr unsigned kSampleEvery = 8;

// How long the walk waits for a worker's read before it reads the folder itself: a folder of
// the usual few dozen entries takes a worker some 50 microseconds.
constexpr std::chrono::microseconds kPatience{400};

// The walk's thread reads ahead itself while it waits only beside this many workers or fewer.
constexpr unsigned kMostWorkersToHelp = 3;

// Entries a listing has room for before it first grows.
constexpr size_t kEntriesAtFirst = 32;

// Batches of folders done with that may wait for a worker to free them, and folders that may wait
// on the walk's thread to be handed over.
constexpr size_t kMostGarbageBatches = 32;
constexpr size_t kMostRetired = 4 * 64;

int64_t NowNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

long VoluntarySleeps() {
  rusage u;
  return getrusage(RUSAGE_THREAD, &u) == 0 ? u.ru_nvcsw : 0;
}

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
    int own = dirfd(d);
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      int fd = std::atoi(e->d_name);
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

struct StoredEntry {
  uint32_t name_at, name_len;
  int64_t size;
  std::time_t mtime;
  uint32_t attr;
  LocalStamp stamp;
  bool listed_folder;  // a folder by the listing's type: not examined (see ListedAsFolder)
};

}  // namespace

// What the reads of listings need of the source, from any thread.
struct ParallelFolderSource::Shared {
  // Descriptors the source holds besides the searched folder's: folders being read and folders
  // kept open for their sub-folders to open relative to. Workers start a read only below
  // `capacity`; the walk's thread reads in any case and has one descriptor kept for it.
  std::atomic<int> held{0};
  std::atomic<int> parents{0};
  std::atomic<int> capacity{0};

  // How long requests take, for telling a slow file system.
  std::atomic<uint64_t> sampled_requests{0}, sampled_sleeps{0};
  std::atomic<int64_t> sampled_nanos{0};
  std::atomic<bool>* slow = nullptr;
  // Whether the requests, when judged slow, took long enough for sharing out a folder's stat
  // calls to pay.
  std::atomic<bool> share_stats{false};
  bool every_request_slow = false;  // ReadSpeed::Slow

  std::atomic<int> stat_helpers{0};  // threads examining parts of big folders now
  unsigned split_threads = 1;
  // Share out the stat calls of every folder while reads are slow.
  StatHelpers slow_helpers{ParallelFolderSource::kSlowStatHelpers};

  bool TimeThisRead(unsigned reads_of_thread) const {
    return reads_of_thread % kSampleEvery == 0 ||
           (!slow->load(std::memory_order_relaxed) &&
            sampled_requests.load(std::memory_order_relaxed) < kRequestsAlwaysTimed);
  }

  // Examines entries from the first on, a few at a time and each step timed, while the walk's
  // reads are still being judged; returns how many it examined.
  template <typename Examine>
  size_t ExamineWhileJudging(size_t n, const Examine& examine) {
    size_t done = 0;
    while (done < n && !slow->load(std::memory_order_relaxed) &&
           sampled_requests.load(std::memory_order_relaxed) < kRequestsAlwaysTimed) {
      size_t to = std::min(n, done + kJudgingStep);
      int64_t started = NowNanos();
      long sleeps_before = VoluntarySleeps();
      examine(done, to);
      Measure(to - done, NowNanos() - started, VoluntarySleeps() - sleeps_before);
      done = to;
    }
    return done;
  }

  void Measure(uint64_t requests, int64_t nanos, long sleeps) {
    uint64_t r = sampled_requests.fetch_add(requests, std::memory_order_relaxed) + requests;
    int64_t ns = sampled_nanos.fetch_add(nanos, std::memory_order_relaxed) + nanos;
    uint64_t s = sampled_sleeps.fetch_add(static_cast<uint64_t>(std::max(0L, sleeps)),
                                          std::memory_order_relaxed) + std::max(0L, sleeps);
    if (r >= kRequestsBeforeJudging && !slow->load(std::memory_order_relaxed) &&
        (every_request_slow || (ns / static_cast<int64_t>(r) >= kSlowNanosPerRequest &&
                                static_cast<double>(s) / static_cast<double>(r) >=
                                    kSlowSleepsPerRequest))) {
      bool long_waits = ns / static_cast<int64_t>(r) >= kShareNanosPerRequest;
      share_stats.store(every_request_slow || long_waits, std::memory_order_relaxed);
      slow->store(true, std::memory_order_relaxed);
    }
  }
};

namespace {

// An open folder descriptor shared by a folder's queued sub-folders, which open themselves
// relative to it; the last one to open closes it. Counted against the source's descriptors
// unless it is the searched folder's.
struct SharedFd {
  int fd = -1;
  ParallelFolderSource::Shared* counted = nullptr;
  bool parent = false;
  SharedFd(int f, ParallelFolderSource::Shared* c) : fd(f), counted(c) {}
  SharedFd(const SharedFd&) = delete;
  SharedFd& operator=(const SharedFd&) = delete;
  ~SharedFd() {
    if (fd >= 0) close(fd);
    if (counted != nullptr) {
      counted->held.fetch_sub(1, std::memory_order_relaxed);
      if (parent) counted->parents.fetch_sub(1, std::memory_order_relaxed);
    }
  }
};

}  // namespace

struct ParallelFolderSource::Listing {
  enum class State { Queued, Reading, Read };

  std::string path;
  std::vector<uint32_t> order;       // its place in the walk's order: the entry indexes from the top
  size_t name_at = 0;                // the folder's name is path.substr(name_at)
  size_t below_top_at = 0;           // the path below the searched folder is path.substr(this)
  std::shared_ptr<SharedFd> parent;  // null: opened by its path below the searched folder
  std::shared_ptr<SharedFd> top;     // the searched folder's; null for the searched folder
  uint64_t walk = 0;                 // the walk it was queued for
  // Changed under the source's lock; once Read, the walk may look without it.
  std::atomic<State> state{State::Queued};
  bool superseded = false;  // the walk read a twin of it itself: what a worker reads is dropped

  // Filled when read.
  bool open_failed = false;
  int error = 0;     // errno of the failed open, or of what broke the listing: it is skipped
  int shortage = 0;  // EMFILE, ENFILE or ENOMEM: the walk cannot go on past it
  std::vector<StoredEntry> entries;
  std::string names;
  std::vector<std::shared_ptr<Listing>> subfolders;  // in entry order
  size_t next_subfolder = 0;                         // the walk's cursor
  int64_t bytes = 0;                                 // memory held until the walk takes it

  // Reads the folder. Its descriptor is counted in shared.held already (but the searched
  // folder's); it is kept for the sub-folders while the source has descriptors to spare, else
  // closed. `sample`: time the read for telling a slow file system.
  void Read(ReadBuffers& buffers, Shared& shared, bool sample);
  // Back to unread, for another try.
  void Forget() {
    open_failed = false;
    error = shortage = 0;
    std::vector<StoredEntry>().swap(entries);
    std::string().swap(names);
    subfolders.clear();
    bytes = 0;
  }
  // Back to a listing of no folder, for another one: what it holds goes (its descriptors
  // among it), and its blocks keep their room.
  void Clear() {
    path.clear();
    order.clear();
    name_at = below_top_at = 0;
    parent.reset();
    top.reset();
    walk = 0;
    state.store(State::Queued, std::memory_order_relaxed);
    superseded = false;
    Forget();
    next_subfolder = 0;
  }
  void Examine(int fd, Shared& shared, bool sample);
  std::shared_ptr<SharedFd> OpenFd(Shared& shared);
};

// What the walk has taken and closed. The listings were made by the workers, so freeing them on
// the walk's thread meets the workers' allocator locks, and it is the walk's thread that the
// survey waits for: the workers free them between reads instead.
struct ParallelFolderSource::Garbage {
  static constexpr size_t kBatch = 64;  // folders handed over at once
  std::vector<std::shared_ptr<Listing>> listings;
  std::vector<std::vector<StoredEntry>> entries;
  std::vector<std::string> names;
  size_t Count() const { return listings.size() + entries.size(); }
};

// What one thread reads listings with: the buffer of the kernel's records, and the entries and
// names of listings the walk has done with, kept for the next reads. A listing's two blocks
// were allocated and freed for every folder, and grew again for every large one: a tenth of
// a walk's user time on one CPU.
struct ParallelFolderSource::ReadBuffers {
  // As many as a batch of what the walk has done with: a worker keeps all of one it frees.
  static constexpr size_t kMostKept = Garbage::kBatch;
  // Larger blocks go: kept, they would make the small folders read into them count as large
  // against the memory read ahead.
  static constexpr size_t kLargestKept = 256;  // entries (and as many times 32 bytes of names)

  std::vector<char> dirents = std::vector<char>(64 * 1024);
  std::vector<std::vector<StoredEntry>> entries;
  std::vector<std::string> names;
  // Listings the walk has done with, cleared, for the sub-folders of the next reads: each made
  // anew took three allocations (the listing, its path and its place in the order), more than
  // half of those of a folder.
  std::vector<std::shared_ptr<Listing>> listings;

  bool WouldKeep(const std::vector<StoredEntry>& e, const std::string& n) const {
    return entries.size() < kMostKept && e.capacity() <= kLargestKept &&
           n.capacity() <= kLargestKept * 32;
  }
  // Keeps the blocks, or frees them when enough are kept or they are large.
  void Keep(std::vector<StoredEntry>&& e, std::string&& n) {
    if (!WouldKeep(e, n)) {
      std::vector<StoredEntry>().swap(e);
      std::string().swap(n);
      return;
    }
    e.clear();
    n.clear();
    entries.push_back(std::move(e));
    names.push_back(std::move(n));
  }
  void Keep(Garbage& g) {
    for (size_t i = 0; i < g.entries.size() && entries.size() < kMostKept; ++i)
      Keep(std::move(g.entries[i]), std::move(g.names[i]));
    for (auto& l : g.listings)
      if (!KeepListing(l)) break;
  }
  // Takes the listing when there is room and nothing else holds it; false when full.
  bool KeepListing(std::shared_ptr<Listing>& l) {
    if (listings.size() >= kMostKept) return false;
    if (l.use_count() != 1) return true;
    // The count is read without ordering: the fence orders this thread's use of the listing
    // after the last other holder let it go.
    std::atomic_thread_fence(std::memory_order_acquire);
    l->Clear();
    listings.push_back(std::move(l));
    return true;
  }
  std::shared_ptr<Listing> NewListing() {
    if (listings.empty()) return std::make_shared<Listing>();
    std::shared_ptr<Listing> l = std::move(listings.back());
    listings.pop_back();
    return l;
  }
  // Empty blocks with room for a folder of the usual few dozen entries at least.
  void Take(std::vector<StoredEntry>& e, std::string& n) {
    if (!entries.empty()) {
      e = std::move(entries.back());
      n = std::move(names.back());
      entries.pop_back();
      names.pop_back();
      return;
    }
    e.reserve(kEntriesAtFirst);
    n.reserve(kEntriesAtFirst * 24);
  }
};

std::shared_ptr<SharedFd> ParallelFolderSource::Listing::OpenFd(Shared& shared) {
  int fd;
  if (!top) {
    fd = OpenFolderAt(AT_FDCWD, path);
  } else if (parent) {
    // The name ends the path: its text there is the name's, ended by the path's NUL.
    fd = openat(parent->fd, path.c_str() + name_at,
                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    fd = OpenFolderAt(top->fd, std::string_view(path).substr(below_top_at), O_NOFOLLOW);
  }
  parent.reset();
  if (fd < 0) {
    int e = errno;
    if (top) shared.held.fetch_sub(1, std::memory_order_relaxed);  // no descriptor after all
    open_failed = true;
    error = e;
    if (IsResourceShortage(e)) shortage = e;
    return nullptr;
  }
  return std::make_shared<SharedFd>(fd, top ? &shared : nullptr);
}

void ParallelFolderSource::Listing::Examine(int fd, Shared& shared, bool sample) {
  // A folder of very many entries shares its fstatat calls out among threads of its own, which a
  // folder at a time could not use.
  constexpr uint32_t kGone = UINT32_MAX;
  std::atomic<int> stat_error{0};
  auto examine = [&](size_t first, size_t last) {
    DirEntry e;
    for (size_t i = first; i < last; ++i) {
      StoredEntry& s = entries[i];
      if (s.listed_folder) continue;
      const char* cname = names.data() + s.name_at;
      int err = StatEntryTime(fd, cname, {cname, s.name_len}, e, s.mtime);
      if (err != 0) {
        int none = 0;
        if (err != ENOENT) stat_error.compare_exchange_strong(none, err, std::memory_order_relaxed);
        s.name_len = kGone;
        continue;
      }
      s.size = e.size;
      s.attr = e.attr;
    }
    // The local times after the stats, not between them: each fstatat passes through enough of
    // the kernel to push the time zone's tables out of the caches, and a conversion that finds
    // them there costs a fraction.
    for (size_t i = first; i < last; ++i)
      if (StoredEntry& s = entries[i]; s.name_len != kGone && !s.listed_folder)
        s.stamp = LocalStamp::FromUnix(s.mtime);
  };
  const size_t n = entries.size();
  // [0, first) is examined while judging the reads; [first, n) after.
  const size_t first = sample ? shared.ExamineWhileJudging(n, examine) : 0;
  const size_t m = n - first;
  int64_t started = sample ? NowNanos() : 0;
  long sleeps_before = sample ? VoluntarySleeps() : 0;
  size_t parts = std::min<size_t>(shared.split_threads, m / kEntriesPerStatThread);
  std::vector<std::thread> helpers;
  size_t done_here = n;
  if (shared.slow->load(std::memory_order_relaxed) &&
      shared.share_stats.load(std::memory_order_relaxed)) {
    // Each request waits for the device or the server: what counts is how many are outstanding.
    shared.slow_helpers.Share(m, kSlowEntriesPerPart,
                              [&](size_t a, size_t b) { examine(first + a, first + b); });
    done_here = first;
  } else if (parts > 1) {
    // Helpers come from a budget shared by all folders, so big folders read at once cannot pile
    // up threads.
    int want = static_cast<int>(parts) - 1;
    int got = shared.stat_helpers.fetch_add(want, std::memory_order_relaxed);
    int room = std::max(0, kMostStatHelpers - got);
    int granted = std::min(want, room);
    shared.stat_helpers.fetch_sub(want - granted, std::memory_order_relaxed);
    parts = static_cast<size_t>(granted) + 1;
    for (size_t p = 1; p < parts; ++p) {
      try {
        helpers.emplace_back(examine, first + m * p / parts, first + m * (p + 1) / parts);
      } catch (const std::exception&) {
        // No thread to be had: this one examines the rest itself.
        shared.stat_helpers.fetch_sub(static_cast<int>(parts - p), std::memory_order_relaxed);
        examine(first + m * p / parts, n);
        break;
      }
    }
    done_here = first + m / parts;
  }
  examine(first, done_here);
  for (auto& t : helpers) t.join();
  if (sample && m > 0) shared.Measure(m, NowNanos() - started, VoluntarySleeps() - sleeps_before);
  shared.stat_helpers.fetch_sub(static_cast<int>(helpers.size()), std::memory_order_relaxed);
  int se = stat_error.load();
  if (se != 0 && error == 0) error = se;
  if (IsResourceShortage(se)) shortage = se;

  // Entries gone since the listing drop out.
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i)
    if (entries[i].name_len != kGone) entries[kept++] = entries[i];
  entries.resize(kept);
}

void ParallelFolderSource::Listing::Read(ReadBuffers& buffers, Shared& shared, bool sample) {
  int64_t started = sample ? NowNanos() : 0;
  long sleeps_before = sample ? VoluntarySleeps() : 0;
  std::shared_ptr<SharedFd> fd = OpenFd(shared);
  if (!fd) return;

  // The names first (one getdents64 pass), then the entries' details. Room for a folder of the
  // usual few dozen entries from the start: growing from nothing took a dozen allocations a
  // folder.
  buffers.Take(entries, names);
  int read_error = ReadFolderNames(fd->fd, buffers.dirents, [&](const char*, std::string_view name,
                                                               unsigned char type) {
    const bool folder = ListedAsFolder(type);
    entries.push_back({static_cast<uint32_t>(names.size()), static_cast<uint32_t>(name.size()),
                       0, 0, folder ? uint32_t{kAttrFolder} : 0u, {}, folder});
    names.append(name);
    names += '\0';  // fstatat takes the name from here
  });
  error = read_error;
  if (IsResourceShortage(read_error)) shortage = read_error;
  // The folder's open and read; its entries are measured as they are examined.
  if (sample) shared.Measure(2, NowNanos() - started, VoluntarySleeps() - sleeps_before);
  Examine(fd->fd, shared, sample);

  // The sub-folders, in entry order. They open relative to this folder while the source has
  // descriptors to spare for it, else by their path below the searched folder.
  size_t subs = 0;
  for (const StoredEntry& s : entries) subs += (s.attr & kAttrFolder) ? 1 : 0;
  std::shared_ptr<SharedFd> as_parent;
  std::shared_ptr<SharedFd> top_fd = top ? top : fd;
  if (subs > 0 && top) {
    int cap = shared.capacity.load(std::memory_order_relaxed);
    if (shared.parents.fetch_add(1, std::memory_order_relaxed) < cap / 2) {
      fd->parent = true;
      as_parent = fd;
    } else {
      shared.parents.fetch_sub(1, std::memory_order_relaxed);
    }
  } else if (subs > 0) {
    as_parent = fd;  // the searched folder's own descriptor, held for the whole walk anyway
  }
  fd.reset();  // closed now unless kept for the sub-folders
  const char* separator = path.back() == '/' ? "" : "/";
  subfolders.reserve(subs);
  for (const StoredEntry& s : entries) {
    if (!(s.attr & kAttrFolder)) continue;
    std::string_view name(names.data() + s.name_at, s.name_len);
    std::shared_ptr<Listing> sub = buffers.NewListing();
    sub->order.reserve(order.size() + 1);
    sub->order.assign(order.begin(), order.end());
    sub->order.push_back(static_cast<uint32_t>(subfolders.size()));
    sub->path.reserve(path.size() + 1 + name.size());
    sub->path.assign(path);
    sub->path += separator;
    sub->name_at = sub->path.size();
    sub->path.append(name);
    sub->below_top_at = top ? below_top_at : sub->name_at;
    sub->parent = as_parent;
    sub->top = top_fd;
    sub->walk = walk;
    subfolders.push_back(std::move(sub));
  }
  bytes = static_cast<int64_t>(entries.capacity() * sizeof(StoredEntry) + names.capacity() +
                               subfolders.size() * (sizeof(Listing) + 48 + path.size() +
                                                    4 * order.size()));
}

ParallelFolderSource::ParallelFolderSource(unsigned threads, ReadSpeed speed)
    : shared_(std::make_shared<Shared>()), walk_buffers_(std::make_unique<ReadBuffers>()) {
  PrepareLocalTime();
  shared_->slow = &slow_;
  shared_->every_request_slow = speed == ReadSpeed::Slow;
  if (threads == 0) {
    // On one CPU a worker only takes turns with the walk's thread: the walk reads alone there
    // (until reads turn out slow).
    unsigned cpus = UsableCpus();
    threads = cpus == 1 ? 0 : std::min(cpus, 8u);
  }
  local_workers_ = threads;
  most_workers_ = std::max(local_workers_, kMostInFlight);
  shared_->split_threads = std::max(local_workers_, 1u);
  std::lock_guard lock(mu_);
  StartWorkers(local_workers_);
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

unsigned ParallelFolderSource::Workers() {
  std::lock_guard lock(mu_);
  return static_cast<unsigned>(workers_.size());
}

void ParallelFolderSource::StartWorkers(unsigned wanted) {
  while (!stopping_ && workers_.size() < std::min(wanted, most_workers_)) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::exception&) {
      // The system has no thread to give (a limit of threads or of memory): carry on with the
      // workers there are, down to none, and do not ask again.
      most_workers_ = static_cast<unsigned>(workers_.size());
    }
  }
}

bool ParallelFolderSource::MayHelp() const {
  // Only beside a few workers, which leave the walk's thread waiting on a CPU they share with
  // it. With many, the folder awaited is done in a few microseconds, and a read of another one
  // here (some 100 microseconds) would only hold the walk up: half the walk's thread time went
  // to such reads with eight workers. Not when reads are slow either: there one more read on
  // this thread would delay the walk by a whole round trip to the server.
  return local_workers_ <= kMostWorkersToHelp && !slow_.load(std::memory_order_relaxed) &&
         RoomToReadAhead();
}

unsigned ParallelFolderSource::ReadersWanted() const {
  return slow_.load(std::memory_order_relaxed) ? kMostInFlight : local_workers_;
}

bool ParallelFolderSource::RoomToReadAhead() const {
  return !stack_.empty() && !starved_ && bytes_ahead_ < kReadAheadBytes &&
         shared_->held.load(std::memory_order_relaxed) <
             shared_->capacity.load(std::memory_order_relaxed);
}

bool ParallelFolderSource::MayStartRead() const {
  return reading_ < ReadersWanted() && RoomToReadAhead();
}

namespace {
// The queue is a heap with the folder the walk will ask for first on top: the walk goes in
// pre-order, which is the order of the entry indexes from the top, compared as words.
struct AskedLater {
  template <class Q>
  bool operator()(const Q& a, const Q& b) const {
    return WalkComesFirst(b.head, b.order, b.depth, a.head, a.order, a.depth);
  }
};
}  // namespace

void ParallelFolderSource::Queue(std::shared_ptr<Listing> listing) {
  const uint32_t* order = listing->order.data();
  const auto depth = static_cast<uint32_t>(listing->order.size());
  const uint64_t head = WalkPlaceHead(listing->order);
  stack_.push_back({head, order, depth, std::move(listing)});
  std::push_heap(stack_.begin(), stack_.end(), AskedLater{});
}

std::shared_ptr<ParallelFolderSource::Listing> ParallelFolderSource::TakeFirst() {
  std::pop_heap(stack_.begin(), stack_.end(), AskedLater{});
  std::shared_ptr<Listing> first = std::move(stack_.back().listing);
  stack_.pop_back();
  return first;
}

void ParallelFolderSource::Schedule(Listing& read) {
  // Without workers (one CPU, reads not slow) nobody reads ahead: the walk's thread reads each
  // folder as the walk asks for it, and a queue would only grow. Should reads turn slow, the
  // sub-folders of the folders read from then on are queued for the readers started then.
  if (workers_.empty() && ReadersWanted() == 0) return;
  for (const auto& sub : read.subfolders) Queue(sub);
}


void ParallelFolderSource::Work() {
  try {
    WorkOn();
  } catch (const std::bad_alloc&) {
    // No memory for this worker's own needs: it ends, and nothing more is read ahead. A folder
    // it took is either read (its sub-folders still reach the walk through it) or handed back.
    std::lock_guard lock(mu_);
    starved_ = true;
  }
}

void ParallelFolderSource::Pay(Owed& owed, ReadBuffers& buffers) {
  for (; owed.workers > 0; --owed.workers) work_ready_.notify_one();
  if (owed.walk) read_done_.notify_all();
  owed.walk = false;
  if (owed.garbage) buffers.Keep(*owed.garbage);
  owed.garbage.reset();
}

bool ParallelFolderSource::ReadAhead(std::unique_lock<std::mutex>& lock,
                                     std::shared_ptr<Listing> next, ReadBuffers& buffers,
                                     unsigned& reads, size_t& queued, Owed& owed) {
  next->state = Listing::State::Reading;
  shared_->held.fetch_add(1, std::memory_order_relaxed);
  lock.unlock();
  Pay(owed, buffers);
  try {
    next->Read(buffers, *shared_, shared_->TimeThisRead(++reads));
  } catch (const std::bad_alloc&) {
    next->shortage = ENOMEM;
  }
  lock.lock();
  if (next->shortage != 0) {
    // Out of descriptors: something else holds those this source counted on, so fewer reads
    // at a time from now on. Out of memory: no more reading ahead in this walk. Either way
    // the folder goes back for the walk's thread, which fails only if it cannot read it.
    if (next->shortage == ENOMEM)
      starved_ = true;
    else
      shared_->capacity.store(std::max(0, shared_->held.load()));
    next->Forget();
    next->state = Listing::State::Queued;
    if (next->walk == walk_) Queue(std::move(next));
    owed.walk = walk_waiting_;
    return false;
  }
  // Read for a walk that has ended, or read by the walk itself meanwhile: nobody will take it.
  const bool wanted = next->walk == walk_ && !next->superseded;
  if (wanted) {
    bytes_ahead_.fetch_add(next->bytes, std::memory_order_relaxed);
    queued = next->subfolders.size();
    Schedule(*next);
  }
  // Last: from here the walk may take the listing without the lock.
  next->state.store(Listing::State::Read, std::memory_order_release);
  owed.walk = walk_waiting_;
  return wanted;
}

void ParallelFolderSource::WorkOn() {
  ReadBuffers buffers;
  unsigned reads = 0;
  Owed owed;
  std::unique_lock lock(mu_);
  for (;;) {
    if (owed.Any() && (stopping_ || !MayStartRead())) {
      // No read to pay it with (the next read pays as soon as it lets the lock go).
      lock.unlock();
      Pay(owed, buffers);
      lock.lock();
    }
    auto something_to_do = [&] { return stopping_ || MayStartRead() || !garbage_.empty(); };
    if (stack_.empty() || stopping_) {
      work_ready_.wait(lock, something_to_do);
    } else {
      // Held back by memory or descriptors: those are given back without a signal, so look
      // again now and then.
      work_ready_.wait_for(lock, std::chrono::milliseconds(2), something_to_do);
    }
    if (stopping_) return;
    if (!MayStartRead()) {
      FreeGarbageBatch(lock, buffers);
      continue;
    }
    std::shared_ptr<Listing> next = TakeFirst();
    if (next->state != Listing::State::Queued) continue;  // the walk took it itself
    // What the walk has done with is freed between two reads, while the lock is let go.
    if (!owed.garbage && !garbage_.empty()) {
      owed.garbage = std::move(garbage_.back());
      garbage_.pop_back();
    }
    size_t queued = 0;
    // Only the workers' reads count here, not those of the walk's thread while it waits. Counted,
    // they held a worker back whenever the walk read, and it slept and woke again for each
    // folder: 5,500 context switches in a walk of 15,000 folders on two CPUs, where the
    // scheduler's own turns among the three threads come to some 300.
    ++reading_;
    const bool wanted = ReadAhead(lock, std::move(next), buffers, reads, queued, owed);
    --reading_;
    if (!wanted) continue;
    if (workers_.size() < ReadersWanted()) StartWorkers(ReadersWanted());
    // This worker goes on with one of the new sub-folders; the others are woken for the rest.
    owed.workers += static_cast<unsigned>(
        std::min(queued > 0 ? queued - 1 : 0, workers_.size() > 0 ? workers_.size() - 1 : 0));
  }
}

void ParallelFolderSource::ReadHere(const std::shared_ptr<Listing>& listing) {
  for (int attempt = 0;; ++attempt) {
    if (listing->top) shared_->held.fetch_add(1, std::memory_order_relaxed);
    try {
      listing->Read(*walk_buffers_, *shared_, shared_->TimeThisRead(++walk_reads_));
    } catch (const std::bad_alloc&) {
      listing->shortage = ENOMEM;
    }
    bool no_descriptor = listing->shortage == EMFILE || listing->shortage == ENFILE;
    if (!no_descriptor || attempt == 1 || !listing->top) return;
    // Out of descriptors: let the workers' reads end and open nothing more ahead, close what is
    // kept open for queued folders (they open by path instead), then try once more.
    std::unique_lock lock(mu_);
    shared_->capacity.store(0);
    for (auto& queued : stack_)
      if (queued.listing->state == Listing::State::Queued) queued.listing->parent.reset();
    while (reading_ > 0) read_done_.wait_for(lock, std::chrono::milliseconds(1));
    listing->Forget();
  }
}

std::shared_ptr<ParallelFolderSource::Listing> ParallelFolderSource::WaitUntilRead(
    std::shared_ptr<Listing> listing) {
  // Read by a worker already, the usual case when the workers keep ahead: taken without the lock.
  if (listing->state.load(std::memory_order_acquire) == Listing::State::Read) return listing;
  std::unique_lock lock(mu_);
  while (listing->state != Listing::State::Read) {
    if (listing->state == Listing::State::Queued) {
      // Nobody has started it: reading it here is quicker than waiting for a worker.
      listing->state = Listing::State::Reading;
      lock.unlock();
      ReadHere(listing);
      lock.lock();
      listing->state = Listing::State::Read;
      bytes_ahead_.fetch_add(listing->bytes, std::memory_order_relaxed);
      size_t queued = listing->subfolders.size();
      Schedule(*listing);
      if (workers_.size() < ReadersWanted()) StartWorkers(ReadersWanted());
      for (size_t i = 0; i < queued && i < workers_.size(); ++i) work_ready_.notify_one();
      return listing;
    }
    if (MayHelp()) {
      // A worker is reading it. Rather than wait idle, this thread reads the folder next in
      // line as a worker would: the walk asks for that one soon, and the worker is done
      // meanwhile. Where CPUs are fewer than the threads, this keeps the walk's thread from
      // waiting on a worker that waits for a CPU.
      std::shared_ptr<Listing> next = TakeFirst();
      if (next->state != Listing::State::Queued) continue;
      size_t queued = 0;
      Owed owed;
      if (ReadAhead(lock, std::move(next), *walk_buffers_, walk_reads_, queued, owed))
        for (size_t i = 0; i < queued && i < workers_.size(); ++i) work_ready_.notify_one();
      continue;
    }
    walk_waiting_ = true;
    auto not_reading = [&] { return listing->state != Listing::State::Reading; };
    bool done = read_done_.wait_for(lock, kPatience, not_reading);
    if (!done && !slow_.load(std::memory_order_relaxed) && listing->top) {
      // A worker took it and has not finished: on a busy machine it has most likely lost its
      // CPU. The walk reads a twin of it here rather than wait for that CPU to come back;
      // whatever the worker reads is dropped. (Not when reads are slow: there a wait is the
      // file system's, and a second request would only wait as long.)
      walk_waiting_ = false;
      std::shared_ptr<Listing> twin = walk_buffers_->NewListing();
      twin->path = listing->path;
      twin->name_at = listing->name_at;
      twin->below_top_at = listing->below_top_at;
      twin->top = listing->top;  // by its path: the worker may be using the parent's descriptor
      twin->walk = listing->walk;
      listing->superseded = true;
      listing = std::move(twin);
      continue;  // queued, so read here
    }
    if (!done) read_done_.wait(lock, not_reading);
    walk_waiting_ = false;
    // Read, or handed back by a worker that found no descriptor: then it is read here.
  }
  return listing;
}

FolderSource::Handle ParallelFolderSource::Publish(std::shared_ptr<Listing> listing) {
  // Taken by the walk: room to read ahead again.
  const int64_t before = bytes_ahead_.fetch_sub(listing->bytes, std::memory_order_relaxed);
  const bool room_freed = before >= kReadAheadBytes && before - listing->bytes < kReadAheadBytes;
  bool garbage_handed = false;
  if (retired_ && retired_->Count() >= Garbage::kBatch) {
    std::lock_guard lock(mu_);
    if (!workers_.empty() && garbage_.size() < kMostGarbageBatches) {
      HandOverGarbage();
      garbage_handed = true;
    }
  }
  if (room_freed)
    work_ready_.notify_all();
  else if (garbage_handed)
    work_ready_.notify_one();
  Retire(false);  // frees here what the workers could not take
  if (listing->shortage != 0) {
    // The walk cannot go past this folder: a shorter list must not pass for the whole one.
    throw FolderSourceError(ShortageMessage(listing->path, listing->shortage));
  }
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
  Retire(true);
  std::shared_ptr<Listing> top = walk_buffers_->NewListing();
  top->path.assign(path);
  {
    // A new walk: what an earlier one (a cancelled search) left queued or read ahead goes.
    std::lock_guard lock(mu_);
    ++walk_;
    stack_.clear();
    skipped_.clear();
    bytes_ahead_.store(0);
    starved_ = false;
    top->walk = walk_;
    slow_.store(false);
    shared_->sampled_requests = 0;
    shared_->sampled_nanos = 0;
    shared_->sampled_sleeps = 0;
    shared_->share_stats = false;
    // Descriptors: what the process may still open, less a few for the rest of the program
    // (an output file, the window system) and one for the walk's own thread. Those still held
    // for an ended walk come back soon and count as ours.
    int free = FreeDescriptors() + shared_->held.load();
    int reserve = free >= 64 ? std::min(64, free / 8) : free >= 6 ? 2 : free >= 3 ? 1 : 0;
    shared_->capacity.store(std::max(0, free - reserve - 2));  // the searched folder, the walk
  }
  top = WaitUntilRead(std::move(top));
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
  sub = WaitUntilRead(std::move(sub));
  if (sub->open_failed && sub->shortage == 0) skipped_.push_back({sub->path, sub->error});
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
  // The entries are delivered once; their memory can go. The walk's thread keeps blocks for
  // the folders it reads itself: every folder without workers, and on few CPUs, where it reads
  // ahead while it waits, half of them. The rest a worker frees (and keeps for its own reads).
  // Each folder's two blocks were allocated anew before: a third of a walk's allocations.
  if ((local_workers_ == 0 && !SlowReads()) ||
      walk_buffers_->WouldKeep(l.entries, l.names)) {
    walk_buffers_->Keep(std::move(l.entries), std::move(l.names));
    return;
  }
  if (!retired_) retired_ = std::make_unique<Garbage>();
  retired_->entries.push_back(std::move(l.entries));
  retired_->names.push_back(std::move(l.names));
}

void ParallelFolderSource::Close(Handle folder) {
  // Kept for this thread's own reads while it has room; else handed over with the rest.
  walk_buffers_->KeepListing(handles_[folder]);
  if (handles_[folder]) {
    if (!retired_) retired_ = std::make_unique<Garbage>();
    retired_->listings.push_back(std::move(handles_[folder]));
  }
  free_handles_.push_back(folder);
  // The walk is over (or cancelled): nothing it leaves may hold memory or descriptors until the
  // next one.
  if (free_handles_.size() == handles_.size()) Retire(true);
}

void ParallelFolderSource::FreeGarbageBatch(std::unique_lock<std::mutex>& lock,
                                            ReadBuffers& buffers) {
  if (garbage_.empty()) return;
  std::unique_ptr<Garbage> batch = std::move(garbage_.back());
  garbage_.pop_back();
  lock.unlock();
  buffers.Keep(*batch);
  batch.reset();
  lock.lock();
}

void ParallelFolderSource::HandOverGarbage() {
  garbage_.push_back(std::move(retired_));
}

void ParallelFolderSource::Retire(bool force) {
  // More than the workers were handed (they are all reading, or there are none): freed here, so
  // what is done with never piles up.
  if (retired_ && (force || retired_->Count() >= kMostRetired)) retired_.reset();
}

}  // namespace kova
