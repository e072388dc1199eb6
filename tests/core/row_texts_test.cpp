// The texts of a result row: attribute letters, size text, local date and time, the sub-item
// text the first ordering pass compares, and the row table that holds their copies.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/attributes.h"
#include "core/local_stamp.h"
#include "core/result_row.h"

namespace kova {
namespace {

// The letters come out in the fixed order R, H, S, A, picked by the bits 1, 2, 4 and 32; the other
// bits tried here add nothing. So 39 = 32 + 4 + 2 + 1 gives "RHSA", and 19 = 16 + 2 + 1 gives
// "RH".
TEST(AttributeLetters, Table) {
  struct {
    uint32_t attr;
    const char* letters;
  } cases[] = {{0, ""},      {1, "R"},     {2, "H"},        {4, "S"},     {8, ""},
               {16, ""},     {32, "A"},    {33, "RA"},      {39, "RHSA"}, {128, ""},
               {2048, ""},   {48, "A"},    {1024, ""},      {1025, "R"},  {6, "HS"},
               {34, "HA"},   {19, "RH"},   {0xFFFFFFFFu, "RHSA"}};
  for (const auto& c : cases) {
    EXPECT_EQ(AttributeLetters(c.attr), c.letters) << c.attr;
    // Four bytes just hold the longest text, "RHSA", with no room for a terminator: the end comes
    // from what the writer returns.
    char buf[4];
    EXPECT_EQ(std::string(buf, WriteAttributeLetters(buf, c.attr)), c.letters) << c.attr;
  }
}

// The size text written into a buffer, for the formatting of long lists, is the one appended to
// a string, at every length and at both ends of the range.
TEST(SizeText, WrittenInPlaceAsAppended) {
  std::vector<int64_t> sizes = {0, 1, 9, 10, 99, 100, -1, -9, -10, std::numeric_limits<int64_t>::max(),
                                std::numeric_limits<int64_t>::min()};
  // Steps through the powers of ten, where the text grows by a digit: p = 100 adds 99, 100 and
  // 107. The last p used is 10^17, and the final multiplication to 10^18 still fits in an int64_t.
  for (int64_t p = 1, k = 0; k < 18; ++k, p *= 10) {
    sizes.push_back(p - 1);
    sizes.push_back(p);
    sizes.push_back(p + 7);
  }
  for (int64_t size : sizes) {
    std::string appended;
    AppendSizeText(appended, size);
    // The longest text is that of the minimum, a minus sign and 19 digits, which fills the 20
    // bytes exactly.
    char buf[20];
    EXPECT_EQ(std::string(buf, WriteSizeText(buf, size)), appended);
  }
}

TEST(LocalStamp, DateAndTimeWrittenInPlaceAsTheirTexts) {
  // The stamps cover years that need leading zeros, one-digit and two-digit fields, and a leap
  // second (60).
  for (LocalStamp s : {LocalStamp{0, 1, 1, 0, 0, 0}, LocalStamp{987, 1, 2, 3, 4, 5},
                       LocalStamp{1999, 12, 31, 23, 59, 60}, LocalStamp{2026, 7, 9, 10, 11, 12},
                       LocalStamp{9999, 12, 31, 23, 59, 59}, LocalStamp{1000, 10, 10, 9, 9, 9}}) {
    // A date takes all ten bytes and a time only eight, so after the second write the tail of the
    // date is still in the buffer; the returned end keeps it out of the comparison.
    char buf[10];
    EXPECT_EQ(std::string(buf, WriteDateText(buf, s)), ToString(s.DateText()));
    EXPECT_EQ(std::string(buf, WriteTimeText(buf, s)), ToString(s.TimeText()));
  }
}

TEST(SizeText, Table) {
  struct {
    int64_t size;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {1234567, "1234567"},
               {-1, "-1"},
               {2147483647, "2147483647"},
               {2147483648LL, "2147483648"},
               {5368709243LL, "5368709243"},
               {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
               {std::numeric_limits<int64_t>::min(), "-9223372036854775808"}};
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.size), c.text);
  // Appending must keep what the string already holds.
  std::string out = "x,";
  AppendSizeText(out, 1234567);
  EXPECT_EQ(out, "x,1234567");
}

// Sets TZ for one test and puts the old value back.
class LocalTimeTest : public ::testing::Test {
 protected:
  void UseZone(const char* tz) {
    // Only the first call in a test saves TZ, so a second UseZone cannot replace the outer value
    // with the test's own.
    if (!saved_) {
      const char* old = std::getenv("TZ");
      saved_ = old ? std::optional<std::string>(old) : std::optional<std::string>(std::string());
      // Remembers whether TZ existed at all, since an unset TZ and an empty one can mean different
      // zones to the C library.
      had_ = old != nullptr;
    }
    setenv("TZ", tz, 1);
    PrepareLocalTime();
  }
  // Runs after a failed assertion too, so the zone does not leak into later tests. A test that
  // never called UseZone leaves the environment alone.
  void TearDown() override {
    if (saved_) {
      if (had_)
        setenv("TZ", saved_->c_str(), 1);
      else
        unsetenv("TZ");
      // Changing the variable is not enough: tzset makes the C library read it again.
      tzset();
    }
  }
  // Takes the calendar fields as UTC whatever TZ says, because timegm ignores the local zone;
  // expected local texts can then be worked out from a fixed instant.
  static std::time_t Utc(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return timegm(&tm);
  }
  static std::string Text(std::time_t t) {
    LocalStamp s = LocalStamp::FromUnix(t);
    return ToString(s.DateText()) + " " + ToString(s.TimeText());
  }

 private:
  std::optional<std::string> saved_;
  bool had_ = false;
};

TEST_F(LocalTimeTest, DateAndTimeTextsInLocalTime) {
  UseZone("Asia/Tokyo");
  // 2:05:06 p.m. on 9 March 1997 in Tokyo is 05:05:06 UTC.
  LocalStamp s = LocalStamp::FromUnix(Utc(1997, 3, 9, 5, 5, 6));
  EXPECT_EQ(ToString(s.DateText()), "1997/03/09");
  EXPECT_EQ(ToString(s.TimeText()), "14:05:06");
  EXPECT_EQ(Text(Utc(1997, 3, 9, 5, 5, 7)), "1997/03/09 14:05:07") << "odd seconds stay";
  // Tokyo is nine hours ahead, so 15:00 UTC is midnight of the next day, and here day, month and
  // year all roll over. The next case lands on a leap day.
  EXPECT_EQ(Text(Utc(1999, 12, 31, 15, 0, 0)), "2000/01/01 00:00:00");
  EXPECT_EQ(Text(Utc(2024, 2, 28, 23, 59, 59)), "2024/02/29 08:59:59");
}

TEST_F(LocalTimeTest, SummerTimeFollowsTheStampNotTheClock) {
  // In a POSIX rule the sign is reversed: CET-1 is one hour ahead of UTC. Summer time runs from
  // the last Sunday of March to the last Sunday of October, so noon UTC reads 13:00 in January and
  // 14:00 in July.
  UseZone("CET-1CEST,M3.5.0,M10.5.0/3");  // a rule, so no zone file is needed
  EXPECT_EQ(Text(Utc(2024, 1, 15, 12, 0, 1)), "2024/01/15 13:00:01");
  EXPECT_EQ(Text(Utc(2024, 7, 1, 12, 0, 1)), "2024/07/01 14:00:01");
}

TEST_F(LocalTimeTest, OutOfRangeTimesStillGiveWellFormedTexts) {
  UseZone("UTC0");
  EXPECT_EQ(Text(0), "1970/01/01 00:00:00");
  EXPECT_EQ(Text(Utc(2200, 5, 6, 7, 8, 9)), "2200/05/06 07:08:09");
  // Only the form is checked for these, not the value: a year such as 12000 has no four-digit
  // text, and the extremes of time_t lie beyond the years a tm can hold.
  for (std::time_t t : {std::time_t{-1}, Utc(1601, 1, 1, 0, 0, 0), Utc(12000, 1, 1, 0, 0, 0),
                        std::numeric_limits<std::time_t>::max(),
                        std::numeric_limits<std::time_t>::min()}) {
    std::string text = Text(t);
    ASSERT_EQ(text.size(), 19u) << t;
    for (size_t i = 0; i < text.size(); ++i) {
      // Here '0' stands for any digit; the other values are the separators of "yyyy/mm/dd
      // hh:mm:ss", 10 + 1 + 8 = 19 characters.
      char want = i == 4 || i == 7 ? '/' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
      if (want == '0')
        EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << t << ": " << text;
      else
        EXPECT_EQ(text[i], want) << t << ": " << text;
    }
  }
}

TEST(LocalStampTexts, PadsEveryField) {
  LocalStamp s{987, 1, 2, 3, 4, 5};
  EXPECT_EQ(ToString(s.DateText()), "0987/01/02");
  EXPECT_EQ(ToString(s.TimeText()), "03:04:05");
  std::string out = "d=";
  s.AppendDate(out);
  out += " t=";
  s.AppendTime(out);
  EXPECT_EQ(out, "d=0987/01/02 t=03:04:05");
}

TEST(ResultRow, ColumnTextsAndSubItemText) {
  ResultRow row{"/data", "a b,c.txt", 1234567, 33, LocalStamp{1997, 3, 9, 14, 5, 6}};
  EXPECT_EQ(row.Text(Column::Path), "/data");
  EXPECT_EQ(row.Text(Column::Name), "a b,c.txt");
  EXPECT_EQ(row.Text(Column::Size), "1234567");
  EXPECT_EQ(row.Text(Column::Attributes), "RA");
  EXPECT_EQ(row.Text(Column::Date), "1997/03/09");
  EXPECT_EQ(row.Text(Column::Time), "14:05:06");
  // The path is not part of this text, and each field ends with its own line break, the last one
  // included.
  EXPECT_EQ(row.SubItemText(), "a b,c.txt\r\n1234567\r\nRA\r\n1997/03/09\r\n14:05:06\r\n");

  ResultRow empty{"/", "", 0, 0, LocalStamp{2000, 1, 1, 0, 0, 0}};
  // Empty fields keep their line breaks, so every field stays at the same position in the text.
  EXPECT_EQ(empty.SubItemText(), "\r\n0\r\n\r\n2000/01/01\r\n00:00:00\r\n");
}

TEST(RowTable, HoldsItsOwnCopies) {
  RowTable table;
  {
    std::string path = "/some/folder/with/a/long/name";
    std::string name = "a file with a long name.txt";
    table.Append(path, name, 1, 0, {});
    // Overwrites the characters in place, so a table that only pointed at the caller's strings
    // would show the X in its first row.
    path[1] = 'X';
    name[0] = 'X';
    table.Append(path, name, 2, 0, {});
    table.Append("/some/folder/with/a/long/name", "third", 3, 0, {});
  }
  // The texts must stay readable through the rows after the table has moved.
  RowTable moved = std::move(table);
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[0].path, "/some/folder/with/a/long/name");
  EXPECT_EQ(moved[0].name, "a file with a long name.txt");
  EXPECT_EQ(moved[1].path, "/Xome/folder/with/a/long/name");
  EXPECT_EQ(moved[1].name, "X file with a long name.txt");
  EXPECT_EQ(moved[2].path, moved[0].path);
  // Another folder's row lies between these two, so the path is found again even when it is not
  // the one appended just before.
  EXPECT_EQ(moved[2].path.data(), moved[0].path.data()) << "a folder's path is stored once";
  moved.Clear();
  EXPECT_TRUE(moved.empty());
  // A cleared table can be filled again, and its first row is then the new one.
  moved.Append("/again", "x", 0, 0, {});
  EXPECT_EQ(moved[0].path, "/again");
}

}  // namespace
}  // namespace kova
