/*
 * Gives argument lists, without the program's name, to ParseOptions and checks the result, which
 * holds either the options or an error text. Most tests walk a table of cases, and where success
 * is expected an ASSERT comes before the options are read, as a failed parse has none. The tests
 * share one process, and the parser rests on getopt, which keeps its place between calls, so the
 * order of good and failed parses matters and has a test of its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>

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

  // A value may be joined with "=" or follow as the next argument. After "--" nothing is an
  // option, so "-odd" is the folder.
  r = ParseOptions({"--ext=txt ", "--format=txt", "--encoding", "utf-8", "--count", "--", "-odd"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->extension, "txt ");  // kept as typed: four bytes filter nothing
  EXPECT_EQ(r.options->form, OutputForm::Txt);
  EXPECT_TRUE(r.options->count_only);
  EXPECT_EQ(r.options->folder, "-odd");

  // In a group, the first letter that takes a value uses up the rest: H and q are switches, then e
  // gets "txt".
  r = ParseOptions({"-Hqetxt", "d"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_TRUE(r.options->header && r.options->quiet);
  EXPECT_EQ(r.options->extension, "txt");

  // Asking for help is no usage error although no folder is given.
  r = ParseOptions({"--help"});
  ASSERT_TRUE(r.options);
  EXPECT_TRUE(r.options->help);
}

TEST(ParseOptions, SheetFormByteOrderMarkAndStandardOutput) {
  auto r = ParseOptions({"-f", "sheet", "-E", "utf-8-bom", "-o", "-", "d"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->form, OutputForm::Sheet);
  EXPECT_EQ(r.options->encoding, TextEncoding::Utf8Bom);
  // An empty output name stands for standard output, so "-" is turned into it during parsing.
  EXPECT_EQ(r.options->output, "") << "- is standard output";

  r = ParseOptions({"--format=sheet", "--encoding=cp932", "--output=./-", "d"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->form, OutputForm::Sheet);
  EXPECT_EQ(r.options->encoding, TextEncoding::Cp932);
  EXPECT_EQ(r.options->output, "./-") << "a file named - is still reachable";

  // Any format takes any encoding.
  r = ParseOptions({"-f", "txt", "-E", "UTF-8-BOM", "d"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->form, OutputForm::Txt);
  // Encoding names are matched without regard to case.
  EXPECT_EQ(r.options->encoding, TextEncoding::Utf8Bom);
}

TEST(ParseOptions, SheetDefaultsToAByteOrderMarkThatAGivenEncodingOverrides) {
  // The default depends on the final format, so it can be settled only after all arguments are
  // read. "-E utf8" before "-f sheet" must stay without a mark, although Utf8 is also the general
  // default: the parser has to know that an encoding was given, not just compare values. In the
  // last row the later format wins and the mark goes with the sheet.
  const struct {
    std::vector<std::string> args;
    OutputForm form;
    TextEncoding encoding;
  } cases[] = {
      {{"-f", "sheet", "d"}, OutputForm::Sheet, TextEncoding::Utf8Bom},
      {{"--format=sheet", "-H", "d"}, OutputForm::Sheet, TextEncoding::Utf8Bom},
      {{"-f", "sheet", "-E", "utf-8", "d"}, OutputForm::Sheet, TextEncoding::Utf8},
      {{"-E", "utf8", "-f", "sheet", "d"}, OutputForm::Sheet, TextEncoding::Utf8},
      {{"-E", "cp932", "--format", "sheet", "d"}, OutputForm::Sheet, TextEncoding::Cp932},
      {{"-f", "csv", "d"}, OutputForm::Csv, TextEncoding::Utf8},
      {{"-f", "sheet", "-f", "csv", "d"}, OutputForm::Csv, TextEncoding::Utf8},
  };
  for (const auto& c : cases) {
    auto r = ParseOptions(c.args);
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->form, c.form) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.options->encoding, c.encoding) << c.args[0] << " " << c.args[1];
  }
}

TEST(ParseOptions, FolderAnywhereAbbreviationsAndGroups) {
  // The folder may stand before, between or after the options, and a long name may be cut short
  // while it stays unique. An option that needs a value takes the next argument whatever it looks
  // like, so "-e -q" filters on "-q" and leaves quiet off. A lone "-" is a folder.
  const struct {
    std::vector<std::string> args;
    const char* folder;
    const char* extension;
    bool header, quiet, count;
  } cases[] = {
      {{"d", "-H", "-q"}, "d", "", true, true, false},
      {{"-H", "d", "--count"}, "d", "", true, false, true},
      {{"--cou", "--head", "--qui", "--ext", "dat", "d"}, "d", "dat", true, true, true},
      {{"-qHe", "csv", "d"}, "d", "csv", true, true, false},
      {{"-e", "-q", "d"}, "d", "-q", false, false, false},  // a value may begin with "-"
      {{"-e", "", "d"}, "d", "", false, false, false},
      {{"-q", "--", "--count"}, "--count", "", false, true, false},
      {{"-"}, "-", "", false, false, false},
  };
  for (const auto& c : cases) {
    auto r = ParseOptions(c.args);
    ASSERT_TRUE(r.options) << c.args[0] << ": " << r.error;
    EXPECT_EQ(r.options->folder, c.folder) << c.args[0];
    EXPECT_EQ(r.options->extension, c.extension) << c.args[0];
    EXPECT_EQ(r.options->header, c.header) << c.args[0];
    EXPECT_EQ(r.options->quiet, c.quiet) << c.args[0];
    EXPECT_EQ(r.options->count_only, c.count) << c.args[0];
  }
}

TEST(ParseOptions, OrderDoesNotDependOnPosixlyCorrect) {
  // With this variable set, getopt by default stops at the first argument that is no option, and
  // "-q" after the folder would be taken for a second folder.
  setenv("POSIXLY_CORRECT", "1", 1);
  auto r = ParseOptions({"d", "-q"});
  unsetenv("POSIXLY_CORRECT");
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->folder, "d");
  EXPECT_TRUE(r.options->quiet);
}

TEST(ParseOptions, MemorySizesAndTheTemporaryFolder) {
  // Suffixes are powers of 1024 in either case, with B or iB allowed after them. The last row is
  // the largest whole number of T that fits: 16777215 * 2^40 is 2^64 - 2^40, and one more would
  // overflow. The uint64_t operands matter, since 4u << 30 would wrap to 0 in 32 bits.
  const struct {
    const char* given;
    uint64_t bytes;
  } cases[] = {{"1", 1},           {"4096", 4096},           {"512K", 512u << 10},
               {"512k", 512u << 10}, {"512M", 512u << 20},   {"4G", uint64_t{4} << 30},
               {"2T", uint64_t{2} << 40}, {"1GiB", uint64_t{1} << 30}, {"1gb", uint64_t{1} << 30},
               {"100B", 100},      {"16777215T", uint64_t{16777215} << 40}};
  for (const auto& c : cases) {
    auto r = ParseOptions({"--memory", c.given, "d"});
    ASSERT_TRUE(r.options) << c.given << ": " << r.error;
    EXPECT_EQ(r.options->memory, c.bytes) << c.given;
  }
  auto r = ParseOptions({"d"});
  ASSERT_TRUE(r.options);
  // Zero can mean "not given" because a typed 0 is refused as an invalid size.
  EXPECT_EQ(r.options->memory, 0u) << "the default budget";
  EXPECT_EQ(r.options->temp_dir, "");
  r = ParseOptions({"--mem=1G", "--temp=/var/tmp", "d"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->memory, uint64_t{1} << 30);
  EXPECT_EQ(r.options->temp_dir, "/var/tmp");
}

TEST(ParseOptions, AParseAfterAFailedOneStartsAfresh) {
  // A failure inside a group leaves getopt half-way through it.
  EXPECT_FALSE(ParseOptions({"-qx", "d"}).options);
  auto r = ParseOptions({"-H", "d"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_TRUE(r.options->header);
  // The failed parse had already accepted q before it met x; none of that may show up here.
  EXPECT_FALSE(r.options->quiet);
}

TEST(ParseOptions, UsageErrorsSayWhatIsWrong) {
  // Messages name a long option in full even when it was abbreviated ("--out" gives --output), and
  // for a group only the letter at fault. An empty file or folder name counts as a missing value.
  // 17179869184G is 2^34 * 2^30 = 2^64, the first G value too large for 64 bits; the row of nines
  // is too large before any suffix.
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
      {{"--count=yes", "d"}, "option --count takes no value"},
      {{"--head=x", "d"}, "option --header takes no value"},
      {{"-f", "sheets", "d"}, "unknown format 'sheets': use csv, txt, clip, sheet or xlsx"},
      {{"-E", "utf-16", "d"}, "unknown encoding 'utf-16': use utf-8, utf-8-bom or cp932"},
      {{"d", "-e"}, "option -e needs a TEXT"},
      {{"d", "-Hf"}, "option -f needs csv, txt, clip, sheet or xlsx"},
      {{"d", "--encoding"}, "option --encoding needs utf-8, utf-8-bom or cp932"},
      {{"d", "--out"}, "option --output needs a FILE"},
      {{"-o", "", "d"}, "option -o needs a FILE"},
      {{"--output=", "d"}, "option --output needs a FILE"},
      {{"-x", "d"}, "unknown option '-x'"},
      {{"-qx", "d"}, "unknown option '-x'"},
      {{"--quiet", "-xq", "d"}, "unknown option '-x'"},
      {{"--bogus=1", "d"}, "unknown option '--bogus'"},
      {{"--c", "d"}, "option '--c' is ambiguous: --count --capacity"},
      {{"d", "--", "e"}, "only one FOLDER can be surveyed: 'e'"},
      {{"--memory", "0", "d"}, "invalid size '0' for --memory"},
      {{"--memory", "1.5G", "d"}, "invalid size '1.5G'"},
      {{"--memory", "4X", "d"}, "invalid size '4X'"},
      {{"--memory", "-1", "d"}, "invalid size '-1'"},
      {{"--memory", "17179869184G", "d"}, "invalid size '17179869184G'"},
      {{"--memory", "99999999999999999999", "d"}, "invalid size"},
      {{"d", "--memory"}, "option --memory needs a SIZE"},
      {{"--temp-dir=", "d"}, "option --temp-dir needs a DIR"},
  };
  for (const auto& c : cases) {
    auto r = ParseOptions(c.args);
    // Failures are labelled with the expected text, not with args[0] as in the other tables: the
    // first case has no arguments.
    EXPECT_FALSE(r.options) << c.says;
    // Only a part of the message is compared, so a case may give just its telling words.
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace kova::cli
