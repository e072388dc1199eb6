#include "core/local_stamp.h"

#include "core/zone_changes.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <mutex>
#include <optional>
#include <type_traits>

namespace kova {

namespace {

// Bumped by PrepareLocalTime(): offsets cached under another zone are not used again.
std::atomic<uint32_t> zone_generation{1};
// Set by PrepareLocalTime() where the spans below find every change of the zone; until then,
// and for other zones, every time is asked of localtime_r.
std::atomic<bool> spans_are_sure{false};

// The stamp of a local date and time; years outside 0 to 9999 are held at the ends.
LocalStamp StampOf(int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                   unsigned second) {
  LocalStamp s;
  if (year < 0) return s;  // 0000/01/01 00:00:00
  if (year > 9999) {
    s.year = 9999; s.month = 12; s.day = 31; s.hour = 23; s.minute = 59; s.second = 59;
    return s;
  }
  s.year = static_cast<uint16_t>(year);
  s.month = static_cast<uint8_t>(month);
  s.day = static_cast<uint8_t>(day);
  s.hour = static_cast<uint8_t>(hour);
  s.minute = static_cast<uint8_t>(minute);
  s.second = static_cast<uint8_t>(second);  // a leap second (60) as the clock showed it
  return s;
}

LocalStamp FromBrokenDown(const std::tm& tm) {
  return StampOf(int64_t{tm.tm_year} + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                 static_cast<unsigned>(tm.tm_mday), static_cast<unsigned>(tm.tm_hour),
                 static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(tm.tm_sec));
}

LocalStamp SlowLocal(std::time_t t) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return LocalStamp{};
  return FromBrokenDown(tm);
}

// The local times a stamp can hold: 0000-01-01 00:00:00 to 9999-12-31 23:59:59, as seconds from
// 1970-01-01 00:00:00.
constexpr int64_t kFirstLocal = -62167219200;
constexpr int64_t kLastLocal = 253402300799;

// What localtime_r gives for `t` where the zone is `offset` seconds east of UTC, as FromBrokenDown
// would store it. Made straight from the numbers: every file of a walk passes through here.
LocalStamp Arithmetic(std::time_t t, long offset) {
  const int64_t local = static_cast<int64_t>(t) + offset;
  if (local < kFirstLocal) return StampOf(-1, 1, 1, 0, 0, 0);
  if (local > kLastLocal) return StampOf(10000, 1, 1, 0, 0, 0);
  // Counted from the start of year 0, every number is positive and fits 32 bits: divisions by
  // constants of unsigned numbers are a multiplication each, with no corrections for a sign.
  const auto since = static_cast<uint64_t>(local - kFirstLocal);
  const auto secs = static_cast<uint32_t>(since % 86400);
  // Days from 1 March of the year -400, where a 400-year cycle of the proleptic Gregorian
  // calendar begins with its leap day last (1 January of year 0 is 146097 - 60 days after it).
  // The date by Neri and Schneider's Euclidean affine functions: a few multiplications, where
  // the usual day counting takes a dozen divisions.
  const uint32_t n = static_cast<uint32_t>(since / 86400) + 146097 - 60;
  const uint32_t n1 = 4 * n + 3;
  const uint32_t century = n1 / 146097;
  const uint32_t day_of_century = n1 % 146097 / 4;
  const uint64_t p2 = uint64_t{2939745} * (4 * day_of_century + 3);
  const auto year_of_century = static_cast<uint32_t>(p2 >> 32);
  const uint32_t day_of_year = static_cast<uint32_t>(p2) / 2939745 / 4;  // 0 is 1 March
  const uint32_t n3 = 2141 * day_of_year + 197913;
  const uint32_t month_from_march = n3 >> 16;                            // 3 to 14
  const uint32_t d = (n3 & 0xFFFF) / 2141 + 1;
  const bool next_year = day_of_year >= 306;                             // January, February
  const uint32_t m = next_year ? month_from_march - 12 : month_from_march;
  const int64_t y = int64_t{100} * century + year_of_century + next_year - 400;
  return StampOf(y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
}

// glibc's localtime_r costs about half a microsecond for zones such as Asia/Tokyo (for times after
// the zone file's last entry it parses the zone's rule text on every call): a fifth of a large
// walk. So the program keeps spans of time over which the zone's offset is constant and plain
// arithmetic gives what localtime_r gives. A span is found by probing day by day from the first
// time that needs it (used only where the zone is known to change its offset no more than once
// a day, see zone_changes.h: else a short span between two probes is missed, and a time's text
// would depend on the times converted before it), up to a year each way
// or up to the next span, with its ends placed to the second where the offset changes; spans
// that meet at one offset become one. Where the arithmetic does not
// match (zones that count leap seconds), localtime_r is used for every call.
struct Span {
  int64_t first, last;  // inclusive
  long offset;
};

// A thread's spans (or the process's, below). Of fixed size, so the thread-local needs no destructor: registering one
// allocates, and a thread started when memory runs short would end the process there.
struct ZoneSpans {
  static constexpr uint32_t kMost = 256;  // some 100 years of a zone with summer time
  uint32_t generation = 0;
  uint32_t count = 0;
  Span spans[kMost];  // ordered, disjoint
};
static_assert(std::is_trivially_destructible_v<ZoneSpans>);

// The spans found by all threads. Both are trivially destructible: no exit-time destructor
// races a thread still converting.
std::mutex shared_spans_mutex;
ZoneSpans shared_spans;
static_assert(std::is_trivially_destructible_v<std::mutex>);

constexpr int64_t kDay = 86400;
constexpr int64_t kReach = 366 * kDay;

// The offset at `t` when the arithmetic agrees with localtime_r there.
std::optional<long> CheckedOffset(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (localtime_r(&tt, &tm) == nullptr) return std::nullopt;
  if (!(Arithmetic(tt, tm.tm_gmtoff) == FromBrokenDown(tm))) return std::nullopt;
  return tm.tm_gmtoff;
}

// From `from` (offset `offset`) towards `step`'s sign: the last second still at that offset, up
// to `bound` (`kReach` away, or the second next to another span, so that spans abut).
int64_t Extend(int64_t from, long offset, int64_t step, int64_t bound) {
  int64_t good = from;
  while (good != bound) {
    const int64_t probe = step > 0 ? std::min(good + step, bound) : std::max(good + step, bound);
    if (CheckedOffset(probe) == offset) {
      good = probe;
      continue;
    }
    // The offset changes between `good` and `probe`: find the second.
    int64_t bad = probe;
    while ((bad > good ? bad - good : good - bad) > 1) {
      int64_t mid = good + (bad - good) / 2;
      if (CheckedOffset(mid) == offset)
        good = mid;
      else
        bad = mid;
    }
    return good;
  }
  return good;
}

const Span* FindSpan(const ZoneSpans& z, int64_t t) {
  // The last span that begins at or before t, by a search without branches on the data: the
  // times of a tree's files fall anywhere, and a mispredicted step costs more than the step.
  uint32_t n = z.count;
  if (n == 0) return nullptr;
  const Span* base = z.spans;
  while (n > 1) {
    const uint32_t half = n / 2;
    base = base[half].first <= t ? base + half : base;
    n -= half;
  }
  return base->first <= t && t <= base->last ? base : nullptr;
}

const Span* FindOrMakeSpan(ZoneSpans& z, int64_t t) {
  if (const Span* found = FindSpan(z, t)) return found;
  Span* begin = z.spans;
  Span* end = z.spans + z.count;
  Span* next = std::upper_bound(begin, end, t, [](int64_t v, const Span& s) { return v < s.first; });
  std::optional<long> offset = CheckedOffset(t);
  if (!offset) return nullptr;
  if (z.count == ZoneSpans::kMost) {  // full: start afresh
    z.count = 0;
    next = end = begin;
  }
  int64_t low_bound = next == begin ? t - kReach : std::max(t - kReach, std::prev(next)->last + 1);
  int64_t high_bound = next == end ? t + kReach : std::min(t + kReach, next->first - 1);
  Span span{Extend(t, *offset, -kDay, low_bound), Extend(t, *offset, kDay, high_bound), *offset};
  // Joined to a neighbour it abuts at the same offset: a zone without summer time ends up with
  // one span for all the times of a tree, and the search for a span takes no step.
  Span* before = next == begin ? nullptr : std::prev(next);
  const bool joins_before =
      before && before->last + 1 == span.first && before->offset == span.offset;
  const bool joins_next =
      next != end && span.last + 1 == next->first && next->offset == span.offset;
  if (joins_before && joins_next) {
    before->last = next->last;
    std::move(next + 1, end, next);
    --z.count;
    return before;
  }
  if (joins_before) {
    before->last = span.last;
    return before;
  }
  if (joins_next) {
    next->first = span.first;
    return next;
  }
  std::move_backward(next, end, end + 1);
  *next = span;
  ++z.count;
  return next;
}

}  // namespace

void PrepareLocalTime() {
  tzset();
  spans_are_sure.store(LocalZoneChangesAreDaysApart(), std::memory_order_relaxed);
  zone_generation.fetch_add(1, std::memory_order_relaxed);
}

LocalStamp LocalStamp::FromUnix(std::time_t t) {
  // Times too far out for any zone to bring into the years 0 to 9999, which localtime_r may not
  // even convert, are held at the ends. (No zone is a day or more away from UTC.) Every time
  // from here on is near enough to them that no sum with an offset overflows.
  if (t < kFirstLocal - 86400 || t > kLastLocal + 86400) return Arithmetic(t, 0);
  if (!spans_are_sure.load(std::memory_order_relaxed)) return SlowLocal(t);
  thread_local ZoneSpans zone;
  const uint32_t generation = zone_generation.load(std::memory_order_relaxed);
  if (zone.generation != generation) {
    zone.generation = generation;
    zone.count = 0;
  }
  if (const Span* span = FindSpan(zone, static_cast<int64_t>(t)))
    return Arithmetic(t, span->offset);
  // Not among this thread's spans: take the process's, making the span there if no thread has
  // yet. Finding a span costs some 750 calls of localtime_r, each under glibc's one time-zone
  // lock, so threads that each found the same spans for themselves queued behind each other
  // for a tenth of a large walk.
  constexpr long kNoOffset = LONG_MIN;  // no zone is that far from UTC
  long offset;
  {
    std::lock_guard lock(shared_spans_mutex);
    if (shared_spans.generation != generation) {
      shared_spans.generation = generation;
      shared_spans.count = 0;
    }
    const Span* span = FindOrMakeSpan(shared_spans, static_cast<int64_t>(t));
    zone.count = shared_spans.count;
    std::copy(shared_spans.spans, shared_spans.spans + shared_spans.count, zone.spans);
    offset = span != nullptr ? span->offset : kNoOffset;
  }
  return offset != kNoOffset ? Arithmetic(t, offset) : SlowLocal(t);
}

namespace {
inline void Two(char* at, unsigned v) {
  at[0] = static_cast<char>('0' + v / 10 % 10);
  at[1] = static_cast<char>('0' + v % 10);
}
}  // namespace

std::array<char, 10> LocalStamp::DateText() const {
  std::array<char, 10> d;
  Two(&d[0], year / 100u);
  Two(&d[2], year % 100u);
  d[4] = '/';
  Two(&d[5], month);
  d[7] = '/';
  Two(&d[8], day);
  return d;
}

std::array<char, 8> LocalStamp::TimeText() const {
  std::array<char, 8> t;
  Two(&t[0], hour);
  t[2] = ':';
  Two(&t[3], minute);
  t[5] = ':';
  Two(&t[6], second);
  return t;
}

void LocalStamp::AppendDate(std::string& out) const {
  auto d = DateText();
  out.append(d.data(), d.size());
}

void LocalStamp::AppendTime(std::string& out) const {
  auto t = TimeText();
  out.append(t.data(), t.size());
}

}  // namespace kova
