#pragma once
// A modification time in local time, to the second, packed into 8 bytes; its date and time texts
// ("yyyy/mm/dd", "hh:mm:ss") are made from it when they are needed.

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace kova {

struct LocalStamp {
  uint16_t year = 0;
  uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;

  // Local time of a Unix time. Call PrepareLocalTime() once first: it reads the time zone, which
  // glibc would otherwise re-read on every conversion when TZ is unset.
  static LocalStamp FromUnix(std::time_t t);

  std::array<char, 10> DateText() const;  // yyyy/mm/dd
  std::array<char, 8> TimeText() const;   // hh:mm:ss
  void AppendDate(std::string& out) const;
  void AppendTime(std::string& out) const;

  friend bool operator==(const LocalStamp&, const LocalStamp&) = default;
};

void PrepareLocalTime();

inline std::string ToString(const std::array<char, 10>& a) { return {a.data(), a.size()}; }
inline std::string ToString(const std::array<char, 8>& a) { return {a.data(), a.size()}; }

}  // namespace kova
