#include <gtest/gtest.h>

#include "cli/options.h"

namespace kova::cli {
namespace {

TEST(ParseOptions, DefaultsAndEveryOption) {
  auto r = ParseOptions({"dir"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->folder, "dir");
  EXPECT_EQ(r.options->form, OutputForm::Csv);
  EXPECT_EQ(r.options->encoding, TextEncoding::Utf8);
  EXPECT_FALSE(r.options->header || r.options->quiet || r.options->count_only);

  r = ParseOptions({"-e", "txt", "-f", "clip", "-H", "-o", "out.csv", "-E", "cp932", "-q", "d"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->extension, "txt");
  EXPECT_EQ(r.options->form, OutputForm::Clip);
  EXPECT_TRUE(r.options->header);
  EXPECT_EQ(r.options->output, "out.csv");
  EXPECT_EQ(r.options->encoding, TextEncoding::Cp932);
  EXPECT_TRUE(r.options->quiet);

  r = ParseOptions({"--ext=txt ", "--format=txt", "--encoding", "utf-8", "--count", "--", "-odd"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->extension, "txt ");  // kept as typed: four bytes filter nothing
  EXPECT_EQ(r.options->form, OutputForm::Txt);
  EXPECT_TRUE(r.options->count_only);
  EXPECT_EQ(r.options->folder, "-odd");

  r = ParseOptions({"-Hqetxt", "d"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_TRUE(r.options->header && r.options->quiet);
  EXPECT_EQ(r.options->extension, "txt");

  r = ParseOptions({"--help"});
  ASSERT_TRUE(r.options);
  EXPECT_TRUE(r.options->help);
}

TEST(ParseOptions, UsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "no FOLDER"},
      {{"a", "b"}, "only one FOLDER"},
      {{"-f", "xml", "d"}, "unknown format 'xml'"},
      {{"-E", "latin1", "d"}, "unknown encoding 'latin1'"},
      {{"--bogus", "d"}, "unknown option '--bogus'"},
      {{"d", "-o"}, "needs a FILE"},
      {{"--count=yes", "d"}, "takes no value"},
  };
  for (const auto& c : cases) {
    auto r = ParseOptions(c.args);
    EXPECT_FALSE(r.options);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace kova::cli
