// Reading and writing keys of a settings file: defaults, names, value round trips, and what a
// write leaves of the rest of the file.

#include "settings/ini_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/text_encoding.h"
#include "settings_test_files.h"

namespace kova {
namespace {

using testing::NamesIn;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Drives IniStore through Write and Read on a file in a temporary folder and compares the file's
// exact bytes where layout matters. Tests often plant content with WriteBytes first, even under a
// store that already exists, which works because each call goes back to the file. The
// parameterised suites derive from this fixture too and add their parameter through
// WithParamInterface, since the fixture is already a Test.
class IniStoreTest : public ::testing::Test {
 protected:
  // Declared before ini, whose initialiser uses it.
  TempFolder tmp;
  std::string ini = tmp / "KOVA.INI";
};

// The default stands in for a missing key only. Head2 is present with nothing after its "=", so
// the read gives "" and a text the user has emptied does not turn back into its default.
TEST_F(IniStoreTest, MissingFileSectionOrKeyGiveTheDefaultAndAnEmptyValueGivesEmpty) {
  IniStore store(ini);
  EXPECT_EQ(store.Read("見出し", "Head0", "パス名"), "パス名");  // no file
  WriteBytes(ini, "[見出し]\nHead2=\nHead3=属性\n[Other]\nHead0=x\n");
  EXPECT_EQ(store.Read("設定", "Save Folder", "dflt"), "dflt");  // no section
  EXPECT_EQ(store.Read("見出し", "Head0", "パス名"), "パス名");    // not in this section
  EXPECT_EQ(store.Read("見出し", "Head2", "サイズ"), "");          // present, empty
  EXPECT_EQ(store.Read("見出し", "Head3", "dflt"), "属性");
}

// The file text must hold the value "found" exactly once, as the test takes its disappearance as
// proof that the write replaced that line.
struct NameCase {
  std::string file;
  std::string section;
  std::string key;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.section << "/" << c.key; }

class NameCaseTest : public IniStoreTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameCaseTest, NamesMatchWithoutRegardToAsciiCase) {
  WriteBytes(ini, GetParam().file);
  IniStore store(ini);
  EXPECT_EQ(store.Read(GetParam().section, GetParam().key, "default"), "found");
  // A write finds the same line instead of adding a second one.
  store.Write(GetParam().section, GetParam().key, "changed");
  EXPECT_EQ(ReadBytes(ini).find("found"), std::string::npos);
  EXPECT_EQ(store.Read(GetParam().section, GetParam().key, "default"), "changed");
}

// The last case puts blanks around the heading, inside its brackets and on both sides of the key;
// all of them are ignored in the match.
INSTANTIATE_TEST_SUITE_P(
    Files, NameCaseTest,
    ::testing::Values(NameCase{"[設定]\nsave folder=found\n", "設定", "Save Folder"},
                      NameCase{"[検索]\nLIST0=found\n", "検索", "List0"},
                      NameCase{"[foreign]\nhEaD2=found\n", "FOREIGN", "Head2"},
                      NameCase{"  [ 設定 ]  \n  Find Folder  =found\n", "設定", "Find Folder"}));

// In Head1 each kana takes three bytes, so a cut at 1023 would keep one byte of あ; the read steps
// back to 1022 instead. Head2 is exactly 1023 bytes long and comes back uncut.
TEST_F(IniStoreTest, LongStoredValuesReadAsTheirFirst1023BytesAtACharacterBoundary) {
  IniStore store(ini);
  store.Write("見出し", "Head0", std::string(1500, 'x'));
  store.Write("見出し", "Head1", std::string(1022, 'x') + "あいう");
  store.Write("見出し", "Head2", std::string(1023, 'y'));
  EXPECT_EQ(store.Read("見出し", "Head0", ""), std::string(1023, 'x'));
  EXPECT_EQ(store.Read("見出し", "Head1", ""), std::string(1022, 'x'));
  EXPECT_EQ(store.Read("見出し", "Head2", ""), std::string(1023, 'y'));
  // The file itself holds the whole value; only the read is limited.
  EXPECT_NE(ReadBytes(ini).find(std::string(1500, 'x')), std::string::npos);
}

// A type of its own around the string, so that the PrintTo below applies and shows control and
// invalid bytes escaped in failure messages.
struct Value {
  std::string bytes;
};
void PrintTo(const Value& v, std::ostream* os) { *os << testing::Escaped(v.bytes); }

class ValueRoundTripTest : public IniStoreTest, public ::testing::WithParamInterface<Value> {};

// The keys before and after the value show that it does not spill into its neighbours. The four
// line ends are the heading and three keys, so a raw line feed from a value would raise the count.
// The file must stay valid UTF-8 even for values such as FF FE, which therefore cannot be stored
// as they are.
TEST_P(ValueRoundTripTest, ReadsBackExactlyAsWritten) {
  const std::string& value = GetParam().bytes;
  IniStore store(ini);
  store.Write("見出し", "Head0", "before");
  store.Write("見出し", "Head1", value);
  store.Write("見出し", "Head2", "after");
  EXPECT_EQ(store.Read("見出し", "Head1", "default"), value);
  EXPECT_EQ(store.Read("見出し", "Head0", ""), "before");
  EXPECT_EQ(store.Read("見出し", "Head2", ""), "after");
  const std::string file = ReadBytes(ini);
  EXPECT_TRUE(IsValidUtf8(file));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 4) << file;  // each key on one line
}

// Each value would be changed by a plain "key=value" line or by careless unescaping: outer blanks
// would be trimmed, quotes taken as delimiters, and the literal text "\x41" in quotes decoded to
// A. The NUL case gives its length, 8, because the literal would otherwise end after "nul".
INSTANTIATE_TEST_SUITE_P(
    Values, ValueRoundTripTest,
    ::testing::ValuesIn(std::vector<Value>{
        {""}, {" "}, {"  txt"}, {"txt  "}, {" both "}, {"\"quoted\""}, {"\""}, {"say \"x\""},
        {"a=b"}, {"="}, {";not a comment"}, {"[not a section]"}, {"tab\tinside"}, {"\ttab"},
        {"パス名"}, {"全角　ブランク　"}, {"C:\\Windows\\"}, {"/home/user/データ"},
        {"two\nlines"}, {"cr\rlf\n"}, {"\r\n"}, {"\\n stays"}, {"\"\\x41\""},
        {std::string("nul\0byte", 8)}, {"raw \xFF\xFE name"}, {"half \xE3\x81"}}));

TEST_F(IniStoreTest, LineBreaksInAValueAreStoredEscapedInsideQuotes) {
  IniStore store(ini);
  store.Write("見出し", "Head0", "one\ntwo\r\\");
  EXPECT_EQ(ReadBytes(ini), "[見出し]\nHead0=\"one\\ntwo\\r\\\\\"\n");
}

// The key is asked for as "head0", yet the line keeps its own spelling and indentation. The Head0
// under [Other] comes first in the file and must stay as it is.
TEST_F(IniStoreTest, AWriteChangesOnlyItsKeyAndKeepsEveryOtherLine) {
  const std::string before =
      "; written by hand\r\n"
      "\r\n"
      "[Other]\r\n"
      "Head0=not ours\r\n"
      "[見出し]\r\n"
      "  Head0 = old value  \r\n"
      "unknown line without equals\r\n"
      "Head1=keep\r\n"
      "\r\n"
      "; trailing comment\r\n";
  WriteBytes(ini, before);
  IniStore store(ini);
  store.Write("見出し", "head0", "new");
  std::string expected = before;
  // The 21 characters are the whole old line without its CR LF. Everything up to the "=" survives,
  // and the blanks around the old value go with it.
  expected.replace(expected.find("  Head0 = old value  "), 21, "  Head0 =new");
  EXPECT_EQ(ReadBytes(ini), expected);
}

// The new k2 follows k1 directly, ahead of the comment and blank line that lead up to [B]. A
// section that does not exist yet is appended at the end after a blank line.
TEST_F(IniStoreTest, AMissingKeyGoesAfterTheLastKeyOfItsSectionInTheFilesLineEnds) {
  WriteBytes(ini, "[A]\r\nk1=1\r\n; about B\r\n\r\n[B]\r\nk=2\r\n");
  IniStore store(ini);
  store.Write("A", "k2", "new");
  store.Write("B", "k3", "x");
  store.Write("C", "k4", "y");
  EXPECT_EQ(ReadBytes(ini),
            "[A]\r\nk1=1\r\nk2=new\r\n; about B\r\n\r\n[B]\r\nk=2\r\nk3=x\r\n\r\n[C]\r\nk4=y\r\n");
}

// The lone "[A]" covers two more edges: a section without keys takes the new one right below its
// heading, and a file with no line end to copy gets LF.
TEST_F(IniStoreTest, AFileWithoutAFinalLineEndGetsOneBeforeANewLine) {
  WriteBytes(ini, "[A]\nk1=1");
  IniStore store(ini);
  store.Write("A", "k2", "2");
  store.Write("Z", "k", "3");
  EXPECT_EQ(ReadBytes(ini), "[A]\nk1=1\nk2=2\n\n[Z]\nk=3\n");
  WriteBytes(ini, "[A]");
  store.Write("A", "k", "v");
  EXPECT_EQ(ReadBytes(ini), "[A]\nk=v\n");
}

TEST_F(IniStoreTest, NothingIsCachedEveryCallSeesTheFileAsItIsNow) {
  IniStore store(ini);
  store.Write("見出し", "Head0", "one");
  WriteBytes(ini, "[見出し]\nHead0=changed behind our back\n");
  EXPECT_EQ(store.Read("見出し", "Head0", ""), "changed behind our back");
  // This write has to start from the replaced content; working from what the store wrote earlier
  // would bring back Head0=one.
  store.Write("見出し", "Head1", "two");
  EXPECT_EQ(ReadBytes(ini), "[見出し]\nHead0=changed behind our back\nHead1=two\n");
}

TEST_F(IniStoreTest, TheFirstWriteMakesTheMissingFolders) {
  const std::string deep = tmp / "a/b/c/KOVA.INI";
  IniStore store(deep);
  // The read comes first, while the folders are still missing, because the later write creates
  // them.
  EXPECT_EQ(store.Read("設定", "Save Folder", "d"), "d");
  EXPECT_FALSE(std::filesystem::exists(tmp / "a"));  // a read makes nothing
  store.Write("設定", "Save Folder", "/x");
  EXPECT_EQ(ReadBytes(deep), "[設定]\nSave Folder=/x\n");
}

// 0640 is chosen to differ from the 0644 that a new file gets under umask 022, so a file recreated
// without copying the mode would show. The mask 07777 drops the file type bits from st_mode.
TEST_F(IniStoreTest, AReplacementKeepsTheFilesModeAndLeavesNoTemporaryFile) {
  WriteBytes(ini, "[A]\nk=1\n");
  ASSERT_EQ(::chmod(ini.c_str(), 0640), 0);
  IniStore store(ini);
  store.Write("A", "k", "2");
  struct stat st;
  ASSERT_EQ(::stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(NamesIn(tmp.path()), std::vector<std::string>{"KOVA.INI"});
}

TEST_F(IniStoreTest, ANewFileGetsTheUsualModeOfNewFiles) {
  // Fixes the mask so that 0666 without 022 gives 0644 whatever the environment. It is
  // process-wide, so it is put back before the ASSERT below, which could leave the test early.
  const mode_t mask = ::umask(022);
  IniStore(ini).Write("A", "k", "1");
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(IniStoreTest, ALinkedSettingsFileIsWrittenWhereTheLinkPoints) {
  std::filesystem::create_directory(tmp / "dotfiles");
  WriteBytes(tmp / "dotfiles/kova.ini", "[A]\nk=1\n");
  // The target is relative and so counts from the link's own folder, not from the working
  // directory.
  std::filesystem::create_symlink("dotfiles/kova.ini", ini);
  IniStore store(ini);
  store.Write("A", "k", "2");
  EXPECT_TRUE(std::filesystem::is_symlink(ini));
  EXPECT_EQ(ReadBytes(tmp / "dotfiles/kova.ini"), "[A]\nk=2\n");
}

// Trimming would take the blank from " lead" and "trail ", a line break would split the line,
// "a=b" would divide at its "=", and "[k" would read as a heading. A read refuses such a key as
// well, instead of returning the default.
TEST_F(IniStoreTest, NamesThatCouldNotBeFoundAgainAreRefused) {
  IniStore store(ini);
  for (const char* section : {"", "a]b", "a\nb", " lead"})
    EXPECT_THROW(store.Write(section, "k", "v"), std::invalid_argument) << section;
  for (const char* key : {"", "a=b", "[k", "k\r", "trail "})
    EXPECT_THROW(store.Read("A", key, "d"), std::invalid_argument) << key;
  // The names are checked before anything is written, so no file appears.
  EXPECT_FALSE(std::filesystem::exists(ini));
}

}  // namespace
}  // namespace kova
