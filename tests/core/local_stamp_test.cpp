// The cached local-time conversion must give what localtime_r gives, in every kind of zone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/local_stamp.h"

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

INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest,
                         ::testing::Values("UTC0", "Asia/Tokyo", "Europe/Berlin",
                                           "America/New_York", "Australia/Lord_Howe",
                                           "Asia/Kathmandu", "CET-1CEST,M3.5.0,M10.5.0/3",
                                           "right/UTC"));

}  // namespace
}  // namespace kova
