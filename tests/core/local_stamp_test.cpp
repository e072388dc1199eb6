// The cached local-time conversion must give what localtime_r gives, in every kind of zone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/local_stamp.h"
#include "core/zone_changes.h"

namespace kova {
namespace {

LocalStamp Reference(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalStamp s;
  s.year = static_cast<uint16_t>(tm.tm_year + 1900);
  s.month = static_cast<uint8_t>(tm.tm_mon + 1);
  s.day = static_cast<uint8_t>(tm.tm_mday);
  s.hour = static_cast<uint8_t>(tm.tm_hour);
  s.minute = static_cast<uint8_t>(tm.tm_min);
  s.second = static_cast<uint8_t>(tm.tm_sec);
  return s;
}

std::string Text(const LocalStamp& s) { return ToString(s.DateText()) + " " + ToString(s.TimeText()); }

class ZoneTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", GetParam(), 1);
    PrepareLocalTime();
  }
  void TearDown() override {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    PrepareLocalTime();
  }
  std::optional<std::string> old_;
};

TEST_P(ZoneTest, MatchesLocaltimeAroundTransitionsAndAtRandom) {
  std::mt19937_64 rng(42);
  // 1900 to 2100 at random, then every second around the hours where summer time starts or ends
  // in the zones below, at quarter-hour edges and across the new year.
  for (int i = 0; i < 50000; ++i) {
    std::time_t t = static_cast<std::time_t>(rng() % 6311433600ull) - 2208988800ll;
    ASSERT_EQ(Text(LocalStamp::FromUnix(t)), Text(Reference(t))) << GetParam() << " at " << t;
  }
  const std::time_t around[] = {1711846800, 1729990800, 1710054000, 1730613600, 1712415600,
                                1727539200, 1704067200, 0, 946684800, -1, 4102444800};
  for (std::time_t c : around)
    for (std::time_t t = c - 7200; t <= c + 7200; ++t)
      ASSERT_EQ(Text(LocalStamp::FromUnix(t)), Text(Reference(t))) << GetParam() << " at " << t;
}

// Threads converting at once share the spans one of them found: every thread, whichever made a
// span and whichever only read it, must still get localtime_r's answer.
TEST_P(ZoneTest, ThreadsConvertingAtOnceAgreeWithLocaltime) {
  constexpr int kThreads = 8, kTimes = 20000;
  std::vector<std::time_t> times(kTimes);
  std::vector<std::string> expected(kTimes);
  std::mt19937_64 rng(7);
  for (int i = 0; i < kTimes; ++i) {
    // Over 1990 to 2040, where spans abut each other and each is met by several threads first.
    times[i] = static_cast<std::time_t>(631152000 + rng() % 1577836800ull);
    expected[i] = Text(Reference(times[i]));
  }
  std::vector<int> wrong(kThreads, -1);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([&, k] {
      // Each thread goes through the times from its own starting point.
      for (int n = 0; n < kTimes; ++n) {
        int i = (n + k * kTimes / kThreads) % kTimes;
        if (Text(LocalStamp::FromUnix(times[i])) != expected[i]) {
          wrong[k] = i;
          return;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int k = 0; k < kThreads; ++k)
    EXPECT_EQ(wrong[k], -1) << GetParam() << ": thread " << k << " at "
                            << (wrong[k] >= 0 ? times[wrong[k]] : 0);
}

// Any time of the years 0 to 9999, which the stamp holds, is what localtime_r gives; times before
// or after are held at the ends, however far out they lie.
TEST(LocalStampTest, CoversTheYears0To9999AndHoldsTimesOutsideAtTheEnds) {
  const char* old = std::getenv("TZ");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TZ", "UTC0", 1);
  PrepareLocalTime();
  constexpr std::time_t kYear0 = -62167219200, kYear10000 = 253402300800;
  std::mt19937_64 rng(3);
  for (int i = 0; i < 3000; ++i) {
    std::time_t t = kYear0 + static_cast<std::time_t>(rng() % (kYear10000 - kYear0));
    ASSERT_EQ(Text(LocalStamp::FromUnix(t)), Text(Reference(t))) << t;
  }
  constexpr std::time_t kMin = std::numeric_limits<std::time_t>::min();
  constexpr std::time_t kMax = std::numeric_limits<std::time_t>::max();
  const struct {
    std::time_t t;
    const char* text;
  } cases[] = {
      {-62167219200, "0000/01/01 00:00:00"}, {-62167219201, "0000/01/01 00:00:00"},
      {-62135596801, "0000/12/31 23:59:59"}, {-62162035201, "0000/02/29 23:59:59"},
      {951868799, "2000/02/29 23:59:59"},    {4107542399, "2100/02/28 23:59:59"},
      {253402300799, "9999/12/31 23:59:59"}, {253402300800, "9999/12/31 23:59:59"},
      {kMin, "0000/01/01 00:00:00"},         {kMax, "9999/12/31 23:59:59"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(LocalStamp::FromUnix(c.t)), c.text) << c.t;
  if (saved)
    setenv("TZ", saved->c_str(), 1);
  else
    unsetenv("TZ");
  PrepareLocalTime();
}

// TZ set for the life of the object, and back as it was after.
class ScopedZone {
 public:
  explicit ScopedZone(const std::string& tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz.c_str(), 1);
    PrepareLocalTime();
  }
  ~ScopedZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    PrepareLocalTime();
  }

 private:
  std::optional<std::string> old_;
};

// Rules whose changes fall outside their own year, change twice within a day, or cannot be read
// at all: the times around their changes.
const char* const kAwkwardRules[] = {"XXX-5:30YYY,0/0,365/25", "EST5EDT4,0/0,J365/25",
                                     "EST5EDT,M13.9.9", "AAA0BBB,J100/0,J100/12"};

// A time's text depends on the time and the zone alone, whichever time was converted before it.
TEST(LocalStampOrder, ATimeIsWhatLocaltimeSaysWhicheverTimeCameFirst) {
  const struct {
    const char* tz;
    std::time_t a, b;
  } cases[] = {
      {"XXX-5:30YYY,0/0,365/25", 499244400, 473365800},
      {"XXX-5:30YYY,0/0,365/25", 1104383186, 1104518935},
      {"EST5EDT4,0/0,J365/25", 1641161065, 1641005858},
      {"EST5EDT,M13.9.9", 1641161065, 1641005858},
      {"AAA0BBB,J100/0,J100/12", 986472000, 986882400},  // probes at noon miss a summer's morning
      {"AAA0BBB,J100/0,J100/12", 829169253, 829102894},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1711846800 - 5 * 86400, 1711846799},
      {"Europe/Berlin", 1711846800 - 5 * 86400, 1711846800},
  };
  for (const auto& c : cases) {
    ScopedZone zone(c.tz);
    for (bool a_first : {true, false}) {
      PrepareLocalTime();  // forgets the spans of the order before
      const std::time_t first = a_first ? c.a : c.b, second = a_first ? c.b : c.a;
      EXPECT_EQ(Text(LocalStamp::FromUnix(first)), Text(Reference(first))) << c.tz << " at " << first;
      EXPECT_EQ(Text(LocalStamp::FromUnix(second)), Text(Reference(second)))
          << c.tz << " at " << second << " after " << first;
    }
  }
}

// Zone files of the installed zone database, a sample chosen by `seed` (the zone names sorted).
std::vector<std::string> SampleOfZoneFiles(size_t count, uint64_t seed) {
  namespace fs = std::filesystem;
  std::vector<std::string> zones;
  const fs::path root = "/usr/share/zoneinfo";
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    char magic[4] = {};
    std::ifstream(it->path(), std::ios::binary).read(magic, 4);
    if (std::string(magic, 4) == "TZif") zones.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(zones.begin(), zones.end());
  std::shuffle(zones.begin(), zones.end(), std::mt19937_64(seed));
  if (zones.size() > count) zones.resize(count);
  return zones;
}

// Many times near the new year and near the changes of the rules above, in random orders, each
// after a fresh start of the cache, against localtime_r.
TEST(LocalStampOrder, RandomTimesInRandomOrdersAgreeWithLocaltime) {
  std::vector<std::string> zones(std::begin(kAwkwardRules), std::end(kAwkwardRules));
  for (const char* sure : {"CET-1CEST,M3.5.0,M10.5.0/3", "IST-2IDT,M3.4.4/26,M10.5.0",
                           "IST-1GMT0,M10.5.0,M3.5.0/1", "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
                           "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "JST-9"})
    zones.emplace_back(sure);
  const std::vector<std::string> files = SampleOfZoneFiles(40, 2026);
  ASSERT_GE(files.size(), 40u) << "the zone database is installed";
  zones.insert(zones.end(), files.begin(), files.end());

  std::mt19937_64 rng(11);
  for (const std::string& tz : zones) {
    ScopedZone zone(tz);
    for (int round = 0; round < 4; ++round) {
      std::vector<std::time_t> times;
      for (int i = 0; i < 300; ++i) {
        // Within three days of 1 January or 10 April of a year from 1900 to 2100, or anywhere.
        const int64_t year_start = (int64_t{1900} + static_cast<int64_t>(rng() % 201) - 1970) * 31556952;
        const int64_t centre = i % 3 == 0 ? year_start : i % 3 == 1 ? year_start + 99 * 86400
                                                                    : -2208988800 + static_cast<int64_t>(rng() % 6311433600ull);
        times.push_back(static_cast<std::time_t>(centre + static_cast<int64_t>(rng() % (6 * 86400)) - 3 * 86400));
      }
      PrepareLocalTime();
      for (std::time_t t : times)
        ASSERT_EQ(Text(LocalStamp::FromUnix(t)), Text(Reference(t))) << tz << " at " << t << ", round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest,
                         ::testing::Values("UTC0", "Asia/Tokyo", "Europe/Berlin",
                                           "America/New_York", "Australia/Lord_Howe",
                                           "Asia/Kathmandu", "CET-1CEST,M3.5.0,M10.5.0/3",
                                           "right/UTC"));

}  // namespace
}  // namespace kova
