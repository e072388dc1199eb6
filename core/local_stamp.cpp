#include "core/local_stamp.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace kova {

namespace {

// Bumped by PrepareLocalTime(): offsets cached under another zone are not used again.
std::atomic<uint32_t> zone_generation{1};

LocalStamp FromBrokenDown(const std::tm& tm) {
  LocalStamp s;
  if (tm.tm_year + 1900 < 0) return s;  // 0000/01/01 00:00:00
  if (tm.tm_year + 1900 > 9999) {
    s.year = 9999; s.month = 12; s.day = 31; s.hour = 23; s.minute = 59; s.second = 59;
    return s;
  }
  s.year = static_cast<uint16_t>(tm.tm_year + 1900);
  s.month = static_cast<uint8_t>(tm.tm_mon + 1);
  s.day = static_cast<uint8_t>(tm.tm_mday);
  s.hour = static_cast<uint8_t>(tm.tm_hour);
  s.minute = static_cast<uint8_t>(tm.tm_min);
  s.second = static_cast<uint8_t>(tm.tm_sec);  // a leap second (60) as the clock showed it
  return s;
}

LocalStamp SlowLocal(std::time_t t) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return LocalStamp{};
  return FromBrokenDown(tm);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The proleptic Gregorian date of a day count from 1970-01-01.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

LocalStamp Arithmetic(std::time_t t, long offset) {
  int64_t local = static_cast<int64_t>(t) + offset;
  int64_t days = FloorDiv(local, 86400);
  int64_t secs = local - days * 86400;
  std::tm tm{};
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  tm.tm_year = static_cast<int>(std::clamp<int64_t>(y, -1, 10000) - 1900);
  tm.tm_mon = static_cast<int>(m) - 1;
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = static_cast<int>(secs / 3600);
  tm.tm_min = static_cast<int>(secs / 60 % 60);
  tm.tm_sec = static_cast<int>(secs % 60);
  return FromBrokenDown(tm);
}

// glibc's localtime_r costs about half a microsecond for zones such as Asia/Tokyo (it works
// through the zone's rule every time), a fifth of a large walk. Files' times cluster, so the
// zone's offset is cached per quarter hour, which no change of offset ever splits in two; a
// quarter whose two ends disagree, or where the arithmetic does not match localtime_r (zones that
// count leap seconds), is left to localtime_r.
struct QuarterOffset {
  int64_t quarter = INT64_MIN;
  uint32_t generation = 0;
  bool uniform = false;
  long offset = 0;
};

}  // namespace

void PrepareLocalTime() {
  tzset();
  zone_generation.fetch_add(1, std::memory_order_relaxed);
}

LocalStamp LocalStamp::FromUnix(std::time_t t) {
  constexpr int64_t kQuarter = 900;
  thread_local std::array<QuarterOffset, 512> cache;
  const uint32_t generation = zone_generation.load(std::memory_order_relaxed);
  const int64_t quarter = FloorDiv(static_cast<int64_t>(t), kQuarter);
  QuarterOffset& q = cache[static_cast<size_t>(quarter) & (cache.size() - 1)];
  if (q.quarter != quarter || q.generation != generation) {
    q.quarter = quarter;
    q.generation = generation;
    q.uniform = false;
    std::time_t first = static_cast<std::time_t>(quarter * kQuarter), last = first + kQuarter - 1;
    std::tm a{}, b{};
    if (localtime_r(&first, &a) != nullptr && localtime_r(&last, &b) != nullptr &&
        a.tm_gmtoff == b.tm_gmtoff) {
      q.offset = a.tm_gmtoff;
      q.uniform = Arithmetic(first, q.offset) == FromBrokenDown(a) &&
                  Arithmetic(last, q.offset) == FromBrokenDown(b);
    }
  }
  return q.uniform ? Arithmetic(t, q.offset) : SlowLocal(t);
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
