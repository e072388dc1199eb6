// Which zones the local-time cache may probe day by day: rules and zone files whose offset
// changes are days apart, each inside its own year; everything else goes to localtime_r.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/zone_changes.h"

namespace kova {
namespace {

TEST(RuleChanges, OnlyRulesReadWholeWithChangesDaysApartInTheirYearAreSure) {
  const struct {
    const char* rule;
    bool sure;
  } cases[] = {
      {"JST-9", true},
      {"UTC0", true},
      {"<+0530>-5:30", true},
      {"CET-1CEST,M3.5.0,M10.5.0/3", true},
      {"EST5EDT,M3.2.0,M11.1.0", true},
      {"IST-2IDT,M3.4.4/26,M10.5.0", true},             // a change at 26 o'clock
      {"IST-1GMT0,M10.5.0,M3.5.0/1", true},             // winter is the "summer" time
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", true},        // a change at -1 o'clock
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", true},   // half an hour, southern
      {"AAA0BBB0,J100/0,J100/12", true},                // summer at the same offset: no change
      {"AAA0BBB,J100/0,J101/0", false},                 // a summer of one day
      {"AAA0BBB,J100/0,J103/0", true},                  // of three days
      {"AAA0BBB,J100/0,J100/12", false},                // of twelve hours
      {"XXX-5:30YYY,0/0,365/25", false},                // both changes outside their year
      {"EST5EDT4,0/0,J365/25", false},
      {"AAA0BBB,J2/0,J300", true},
      {"AAA-3BBB,J1/0,J300", false},                    // 1 January at 00:00 east of UTC
      {"EST5EDT,M13.9.9", false},                       // no such month
      {"EST5EDT,M3.6.0,M11.1.0", false},                // no such week
      {"EST5EDT,J0,J300", false},
      {"EST5EDT,366,300", false},
      {"EST5EDT", false},                               // dates from a default rule file
      {"EST5EDT,", false},
      {"EST5EDT,M3.2.0", false},
      {"EST5EDT,M3.2.0,M11.1.0x", false},
      {"EST5EDT,M3.2.0/168,M11.1.0", false},
      {"EST25", false},
      {"ES5", false},
      {"<A>5", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RuleChangesAreDaysApart(c.rule), c.sure) << c.rule;
}

// A version 2 zone file: the given changes (seconds, offset east), and `rule` after the table.
std::string ZoneFile(const std::vector<std::pair<int64_t, int32_t>>& changes, const std::string& rule,
                     uint32_t leap_seconds = 0) {
  auto be = [](std::string& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto header = [&](std::string& out, uint32_t times, uint32_t types) {
    out += "TZif2";
    out.append(15, '\0');
    for (uint32_t n : {0u, 0u, leap_seconds, times, types, 4u}) be(out, n, 4);
  };
  std::string f;
  header(f, 0, 1);  // an empty 32-bit table
  be(f, 0, 4);
  f += '\0';
  f += '\0';
  f.append("ABC", 4);
  for (uint32_t i = 0; i < leap_seconds; ++i) {
    be(f, 0, 4);
    be(f, 0, 4);
  }
  const uint32_t types = static_cast<uint32_t>(changes.size()) + 1;
  header(f, static_cast<uint32_t>(changes.size()), types);
  for (const auto& c : changes) be(f, static_cast<uint64_t>(c.first), 8);
  for (size_t i = 0; i < changes.size(); ++i) f.push_back(static_cast<char>(i + 1));
  be(f, 0, 4);
  f += '\0';
  f += '\0';
  for (const auto& c : changes) {
    be(f, static_cast<uint32_t>(c.second), 4);
    f += '\1';
    f += '\0';
  }
  f.append("ABC", 4);
  for (uint32_t i = 0; i < leap_seconds; ++i) {  // the time, then the correction
    be(f, 0, 8);
    be(f, 0, 4);
  }
  f += "\n" + rule + "\n";
  return f;
}

TEST(ZoneFileChanges, ChangesOfTheTableAndOfTheRuleAfterItAreDaysApart) {
  const int64_t t = 1700000000;
  EXPECT_TRUE(ZoneFileChangesAreDaysApart(ZoneFile({{t, 3600}, {t + 90 * 86400, 0}}, "UTC0")));
  EXPECT_TRUE(ZoneFileChangesAreDaysApart(ZoneFile({}, "CET-1CEST,M3.5.0,M10.5.0/3")));
  EXPECT_TRUE(ZoneFileChangesAreDaysApart(ZoneFile({{t, 3600}, {t + 86400, 0}}, "")));
  EXPECT_FALSE(ZoneFileChangesAreDaysApart(ZoneFile({{t, 3600}, {t + 86399, 0}}, "")))
      << "an offset that lasts less than a day";
  EXPECT_TRUE(ZoneFileChangesAreDaysApart(ZoneFile({{t, 0}, {t + 3600, 0}, {t + 90 * 86400, 3600}}, "")))
      << "a change of name alone changes no offset";
  EXPECT_FALSE(ZoneFileChangesAreDaysApart(ZoneFile({{t, 0}}, "AAA0BBB,J100/0,J100/12")));
  // 2023-03-26 01:00 UTC is a change of the rule: the table's last change is an hour before.
  EXPECT_FALSE(ZoneFileChangesAreDaysApart(ZoneFile({{1679788800 - 3600, 0}}, "CET-1CEST,M3.5.0,M10.5.0/3")));
  EXPECT_TRUE(ZoneFileChangesAreDaysApart(ZoneFile({{1679792400, 7200}}, "CET-1CEST,M3.5.0,M10.5.0/3")));
  EXPECT_FALSE(ZoneFileChangesAreDaysApart(ZoneFile({{t, 3600}}, "UTC0", 1))) << "leap seconds";
  std::string cut = ZoneFile({{t, 3600}, {t + 90 * 86400, 0}}, "UTC0");
  EXPECT_FALSE(ZoneFileChangesAreDaysApart(cut.substr(0, cut.size() - 20)));
  EXPECT_FALSE(ZoneFileChangesAreDaysApart("TZif2"));
  EXPECT_FALSE(ZoneFileChangesAreDaysApart(""));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(ZoneFileChanges, TheInstalledZonesAreSureAndThoseCountingLeapSecondsAreNot) {
  for (const char* zone : {"Asia/Tokyo", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                           "Europe/Dublin", "Asia/Jerusalem", "America/Nuuk", "Africa/Casablanca"}) {
    const std::string bytes = ReadFile(std::string("/usr/share/zoneinfo/") + zone);
    ASSERT_EQ(bytes.compare(0, 4, "TZif"), 0) << zone << ": the zone database is installed";
    EXPECT_TRUE(ZoneFileChangesAreDaysApart(bytes)) << zone;
  }
  EXPECT_FALSE(ZoneFileChangesAreDaysApart(ReadFile("/usr/share/zoneinfo/right/UTC")));
}

}  // namespace
}  // namespace kova
