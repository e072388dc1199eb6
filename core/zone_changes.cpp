#include "core/zone_changes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/civil_date.h"

namespace kova {

namespace {

constexpr int64_t kDay = 86400;

// A date of a rule: "Jn" (1 to 365, no 29 February), "n" (0 to 365) or "Mm.w.d".
struct RuleDate {
  enum class Kind { Julian, Zero, Month } kind = Kind::Month;
  unsigned n = 0, month = 0, week = 0, weekday = 0;
  int64_t seconds = 2 * 3600;  // local time of day of the change; 02:00 unless given
};

struct Rule {
  int64_t std_east = 0;
  std::optional<int64_t> dst_east;  // none: no summer time
  RuleDate start, end;               // the start in standard time, the end in summer time
};

bool Digits(std::string_view& s, unsigned most_digits, unsigned& value) {
  unsigned n = 0;
  value = 0;
  while (n < s.size() && n < most_digits && s[n] >= '0' && s[n] <= '9')
    value = value * 10 + static_cast<unsigned>(s[n++] - '0');
  if (n == 0 || (n < s.size() && s[n] >= '0' && s[n] <= '9')) return false;
  s.remove_prefix(n);
  return true;
}

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool Name(std::string_view& s) {
  size_t n = 0;
  if (!s.empty() && s[0] == '<') {
    const size_t close = s.find('>');
    if (close == std::string_view::npos) return false;
    for (size_t i = 1; i < close; ++i)
      if (!IsAlpha(s[i]) && !(s[i] >= '0' && s[i] <= '9') && s[i] != '+' && s[i] != '-')
        return false;
    if (close - 1 < 3) return false;
    s.remove_prefix(close + 1);
    return true;
  }
  while (n < s.size() && IsAlpha(s[n])) ++n;
  if (n < 3) return false;
  s.remove_prefix(n);
  return true;
}

// [+-]hh[:mm[:ss]], hours up to `most_hours`; the sign as written.
bool Clock(std::string_view& s, unsigned most_hours, unsigned hour_digits, bool plus_allowed,
           int64_t& seconds) {
  int sign = 1;
  if (!s.empty() && (s[0] == '-' || (plus_allowed && s[0] == '+'))) {
    sign = s[0] == '-' ? -1 : 1;
    s.remove_prefix(1);
  }
  unsigned h = 0, m = 0, sec = 0;
  if (!Digits(s, hour_digits, h) || h > most_hours) return false;
  if (!s.empty() && s[0] == ':') {
    s.remove_prefix(1);
    if (!Digits(s, 2, m) || m > 59) return false;
    if (!s.empty() && s[0] == ':') {
      s.remove_prefix(1);
      if (!Digits(s, 2, sec) || sec > 59) return false;
    }
  }
  seconds = sign * (int64_t{h} * 3600 + m * 60 + sec);
  return true;
}

bool Date(std::string_view& s, RuleDate& d) {
  if (s.empty()) return false;
  if (s[0] == 'M') {
    s.remove_prefix(1);
    d.kind = RuleDate::Kind::Month;
    if (!Digits(s, 2, d.month) || d.month < 1 || d.month > 12) return false;
    if (s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    if (!Digits(s, 1, d.week) || d.week < 1 || d.week > 5) return false;
    if (s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    if (!Digits(s, 1, d.weekday) || d.weekday > 6) return false;
  } else if (s[0] == 'J') {
    s.remove_prefix(1);
    d.kind = RuleDate::Kind::Julian;
    if (!Digits(s, 3, d.n) || d.n < 1 || d.n > 365) return false;
  } else {
    d.kind = RuleDate::Kind::Zero;
    if (!Digits(s, 3, d.n) || d.n > 365) return false;
  }
  if (!s.empty() && s[0] == '/') {
    s.remove_prefix(1);
    if (!Clock(s, 167, 3, false, d.seconds)) return false;
  }
  return true;
}

// The whole string read, or nothing: what is not understood is not relied on.
std::optional<Rule> ParseRule(std::string_view s) {
  Rule r;
  int64_t west = 0;
  if (!Name(s) || !Clock(s, 24, 2, true, west)) return std::nullopt;
  r.std_east = -west;
  if (s.empty()) return r;
  if (!Name(s)) return std::nullopt;
  r.dst_east = r.std_east + 3600;
  if (!s.empty() && s[0] != ',') {
    if (!Clock(s, 24, 2, true, west)) return std::nullopt;
    r.dst_east = -west;
  }
  // Without dates the C library takes them from elsewhere (a default rule file): not read here.
  if (s.empty() || s[0] != ',') return std::nullopt;
  s.remove_prefix(1);
  if (!Date(s, r.start) || s.empty() || s[0] != ',') return std::nullopt;
  s.remove_prefix(1);
  if (!Date(s, r.end) || !s.empty()) return std::nullopt;
  return r;
}

// Days from 1 January of `year` to the day of `d`, as the C library counts them.
int64_t DayOfYear(const RuleDate& d, int64_t year) {
  switch (d.kind) {
    case RuleDate::Kind::Julian:
      return d.n - 1 + (d.n >= 60 && IsLeapYear(year));
    case RuleDate::Kind::Zero:
      return d.n;
    case RuleDate::Kind::Month: {
      const unsigned length = DaysInMonth(year, d.month);
      const int64_t first = DaysFromCivil(year, d.month, 1);
      const auto first_weekday = static_cast<unsigned>(((first + 4) % 7 + 7) % 7);  // 0 Sunday
      unsigned day = (d.weekday + 7 - first_weekday) % 7;                            // 0-based
      for (unsigned w = 1; w < d.week && day + 7 < length; ++w) day += 7;
      return first - DaysFromCivil(year, 1, 1) + day;
    }
  }
  return 0;
}

int64_t ChangeAt(const RuleDate& d, int64_t east, int64_t year) {
  return (DaysFromCivil(year, 1, 1) + DayOfYear(d, year)) * kDay + d.seconds - east;
}

bool HasChanges(const Rule& r) { return r.dst_east && *r.dst_east != r.std_east; }

// Every change of every year at least a day inside its UTC year, the two of a year two days
// apart: then consecutive changes, also across a new year, are more than two days apart. The
// calendar repeats every 400 years, so 400 years show every case.
bool DaysApart(const Rule& r) {
  if (!HasChanges(r)) return true;
  for (int64_t year = 2000; year < 2400; ++year) {
    const int64_t begin = DaysFromCivil(year, 1, 1) * kDay;
    const int64_t end = DaysFromCivil(year + 1, 1, 1) * kDay;
    const int64_t on = ChangeAt(r.start, r.std_east, year);
    const int64_t off = ChangeAt(r.end, *r.dst_east, year);
    for (int64_t c : {on, off})
      if (c < begin + kDay || c >= end - kDay) return false;
    if ((on > off ? on - off : off - on) < 2 * kDay) return false;
  }
  return true;
}

int64_t UtcYearOf(int64_t t) {
  // Close enough to pick the year, then corrected.
  int64_t year = 1970 + (t >= 0 ? t : t - 31556951) / 31556952;
  while (DaysFromCivil(year, 1, 1) * kDay > t) --year;
  while (DaysFromCivil(year + 1, 1, 1) * kDay <= t) ++year;
  return year;
}

uint64_t BigEndian(std::string_view s, size_t at, size_t bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

}  // namespace

bool RuleChangesAreDaysApart(std::string_view rule) {
  const std::optional<Rule> r = ParseRule(rule);
  return r && DaysApart(*r);
}

bool ZoneFileChangesAreDaysApart(std::string_view file) {
  constexpr size_t kHeader = 44;
  auto counts = [&](size_t at, uint64_t c[6]) {
    if (file.size() < at + kHeader || file.substr(at, 4) != "TZif") return false;
    for (int i = 0; i < 6; ++i) c[i] = BigEndian(file, at + 20 + 4 * i, 4);
    return true;
  };
  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
  uint64_t c[6];
  if (!counts(0, c)) return false;
  auto block = [&](const uint64_t n[6], size_t time_bytes) {
    return n[3] * time_bytes + n[3] + n[4] * 6 + n[5] + n[2] * (time_bytes + 4) + n[1] + n[0];
  };
  size_t at = kHeader;
  size_t time_bytes = 4;
  if (file[4] >= '2') {  // the 64-bit table follows the 32-bit one, then the rule
    at += block(c, 4);
    if (!counts(at, c)) return false;
    at += kHeader;
    time_bytes = 8;
  }
  if (c[2] != 0) return false;  // leap seconds: the stamp is not plain arithmetic
  if (c[4] == 0 || file.size() < at + block(c, time_bytes)) return false;
  const size_t times = at, types = times + c[3] * time_bytes, infos = types + c[3];
  auto offset_of_type = [&](uint64_t type) {
    return static_cast<int32_t>(static_cast<uint32_t>(BigEndian(file, infos + type * 6, 4)));
  };
  std::vector<int64_t> changes;
  std::optional<int32_t> offset;
  for (uint64_t i = 0; i < c[3]; ++i) {
    const uint64_t raw = BigEndian(file, times + i * time_bytes, time_bytes);
    const int64_t t = time_bytes == 8 ? static_cast<int64_t>(raw)
                                      : int64_t{static_cast<int32_t>(static_cast<uint32_t>(raw))};
    const auto type = static_cast<unsigned char>(file[types + i]);
    if (type >= c[4]) return false;
    // The first and the last are taken for changes whatever they change: before the first the
    // C library picks a type of its own, after the last the rule below holds.
    if (!offset || offset_of_type(type) != *offset || i + 1 == c[3]) changes.push_back(t);
    offset = offset_of_type(type);
  }
  for (size_t i = 1; i < changes.size(); ++i)
    if (changes[i] <= changes[i - 1] || changes[i] - changes[i - 1] < kDay) return false;

  if (time_bytes == 4) return true;  // no rule: the last type holds for ever
  const size_t rule_at = at + block(c, time_bytes);
  if (rule_at >= file.size() || file[rule_at] != '\n') return false;
  const size_t rule_end = file.find('\n', rule_at + 1);
  if (rule_end == std::string_view::npos) return false;
  const std::string_view text = file.substr(rule_at + 1, rule_end - rule_at - 1);
  if (text.empty()) return true;
  const std::optional<Rule> rule = ParseRule(text);
  if (!rule || !DaysApart(*rule)) return false;
  if (!HasChanges(*rule) || changes.empty()) return true;
  // The rule's first change after the table's last must be as far from it.
  const int64_t last = changes.back();
  for (int64_t year = UtcYearOf(last); year <= UtcYearOf(last) + 1; ++year)
    for (int64_t t : {ChangeAt(rule->start, rule->std_east, year),
                      ChangeAt(rule->end, *rule->dst_east, year)})
      if (t > last && t - last < 2 * kDay) return false;
  return true;
}

bool LocalZoneChangesAreDaysApart() {
  // As the C library looks: TZ unset is /etc/localtime, empty is "Universal", a leading ':' is
  // dropped; a name that is not absolute is looked up under TZDIR; a file that is no zone file
  // leaves TZ to be read as a rule.
  const char* tz = std::getenv("TZ");
  std::string name = tz == nullptr ? "/etc/localtime" : *tz == '\0' ? "Universal" : tz;
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  if (name.empty()) return true;  // UTC
  std::string path = name;
  if (path[0] != '/') {
    const char* dir = std::getenv("TZDIR");
    path = std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/" + name;
  }
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rbe")) {
    char buffer[8192];
    size_t n;
    while (bytes.size() < (size_t{1} << 22) && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.append(buffer, n);
    std::fclose(f);
  }
  if (bytes.compare(0, 4, "TZif") == 0) return ZoneFileChangesAreDaysApart(bytes);
  if (tz == nullptr || *tz == '\0') return true;  // no zone file: UTC
  return RuleChangesAreDaysApart(name);
}

}  // namespace kova
