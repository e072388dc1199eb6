#include "core/local_stamp.h"

namespace kova {

void PrepareLocalTime() { tzset(); }

LocalStamp LocalStamp::FromUnix(std::time_t t) {
  std::tm tm{};
  LocalStamp s;
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 0) return s;  // 0000/01/01 00:00:00
  if (tm.tm_year + 1900 > 9999) {
    s.year = 9999; s.month = 12; s.day = 31; s.hour = 23; s.minute = 59; s.second = 59;
    return s;
  }
  s.year = static_cast<uint16_t>(tm.tm_year + 1900);
  s.month = static_cast<uint8_t>(tm.tm_mon + 1);
  s.day = static_cast<uint8_t>(tm.tm_mday);
  s.hour = static_cast<uint8_t>(tm.tm_hour);
  s.minute = static_cast<uint8_t>(tm.tm_min);
  // A leap second (60) is kept as the clock showed it.
  s.second = static_cast<uint8_t>(tm.tm_sec);
  return s;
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
