// Real folders walked with the POSIX folder source: names of any bytes, sizes past 4 GiB, time
// stamps to the second, the read-only and hidden bits, and folders that cannot be walked.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/common/unprivileged.h"
#include "tests/core/survey_fixture.h"

namespace kova::test {
namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// A map holds one row for each name, so two files of the same name in different folders would show
// up once; the tests below give every file a name of its own. The result comes out in the map's
// order, not the walk's, hence the unordered matchers.
std::vector<std::string> Names(const std::map<std::string, RecordedRow>& rows) {
  std::vector<std::string> names;
  for (const auto& [name, row] : rows) names.push_back(name);
  return names;
}

TEST_F(PosixSurveyTest, NamesOfAnyBytesAreKeptExactly) {
  // Linux forbids only the slash and the zero byte in a name. When adding one, mind that a \x
  // escape runs on for as long as hex digits follow: "\xe9t" ends at the t, but a letter from a to
  // f there would be drawn into the number.
  const std::vector<std::string> names = {
      "with space", " leading blank", "trailing blank ", "comma,here", "tab\there", "cr\rhere",
      "lf\nhere", "crlf\r\nhere", "日本語のファイル.txt", "ｶﾀｶﾅ", "全角　空白", "emoji😀.png",
      "latin1 \xe9t\xe9", "\xff\xfe", "sjis \x82\xa0\x82\xa2", "back\\slash", "quote\"'",
      "star*?", "ends.", "-dash", "\x01\x1f", "x"};
  for (const std::string& n : names) tree.File(n, n);  // the content tells the size
  // The folder's name is awkward too, with a line feed, a comma and a byte that is not valid
  // UTF-8, so the path column is tested as well as the name.
  const std::string folder = "dir\nwith lf, 日本 \xfe";
  tree.Folder(folder);
  tree.File(folder + "/inner,file");
  tree.Folder(folder + "/\xc0sub");
  tree.File(folder + "/\xc0sub/deepest");

  auto rows = ListRows();
  std::vector<std::string> expected = names;
  expected.push_back("inner,file");
  expected.push_back("deepest");
  EXPECT_THAT(Names(rows), UnorderedElementsAreArray(expected));
  for (const std::string& n : names) {
    EXPECT_EQ(rows[n].path, tree.Path()) << n;
    // The size counts bytes, not characters: "ｶﾀｶﾅ" is four characters of three UTF-8 bytes, so
    // 12.
    EXPECT_EQ(rows[n].size, static_cast<int64_t>(n.size())) << n;
  }
  EXPECT_EQ(rows["inner,file"].path, tree.Path(folder));
  EXPECT_EQ(rows["deepest"].path, tree.Path(folder + "/\xc0sub"));
  EXPECT_EQ(survey.UnreadableFolders(), 0u);
}

TEST_F(PosixSurveyTest, SizesPastFourGibibytesAreExact) {
  // The values sit where narrower types break: 2147483648 is one past a signed 32-bit number,
  // 4294967296 would wrap to 0 in an unsigned one, and 5368709243, which is 5 GiB and 123 bytes,
  // would wrap to 1073741947.
  struct {
    const char* name;
    off_t size;
  } files[] = {{"empty", 0},
               {"two-gib", 2147483648LL},
               {"four-gib", 4294967296LL},
               {"five-gib-and-a-bit", 5368709243LL}};
  for (const auto& f : files) {
    tree.File(f.name);
    int fd = openat(tree.Fd(), f.name, O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Growing a file this way leaves a hole instead of writing data, so gigabytes of size take
    // almost no disk space where sparse files are supported.
    int rc = ftruncate(fd, f.size);
    // Kept before close, which may overwrite errno.
    int err = errno;
    close(fd);
    if (rc != 0) GTEST_SKIP() << "the temporary folder takes no sparse file: " << strerror(err);
  }
  auto rows = ListRows();
  for (const auto& f : files) EXPECT_EQ(rows[f.name].size, f.size) << f.name;
}

TEST_F(PosixSurveyTest, TimeStampsInLocalTimeKeepOddSeconds) {
  // Unix times of local (Tokyo, UTC+9) times.
  struct {
    const char* name;
    time_t unix_time;
    long nanoseconds;
    const char* date;
    const char* time;
  } files[] = {{"even", 857883906, 0, "1997/03/09", "14:05:06"},
               {"odd", 857883907, 0, "1997/03/09", "14:05:07"},
               {"nearly-next", 857883907, 999999999, "1997/03/09", "14:05:07"},
               {"new-year", 1704034799, 500000000, "2023/12/31", "23:59:59"},
               {"before-1980", 0, 0, "1970/01/01", "09:00:00"},
               {"after-2107", 4354819200, 0, "2108/01/01", "09:00:00"}};
  for (const auto& f : files) {
    tree.File(f.name);
    // The first entry is the access time, the second the modification time. They are set after the
    // file is written, since writing would move the modification time again.
    struct timespec times[2] = {{f.unix_time, f.nanoseconds}, {f.unix_time, f.nanoseconds}};
    ASSERT_EQ(utimensat(tree.Fd(), f.name, times, 0), 0) << f.name;
  }
  auto rows = ListRows();
  for (const auto& f : files) {
    EXPECT_EQ(ToString(rows[f.name].stamp.DateText()), f.date) << f.name;
    EXPECT_EQ(ToString(rows[f.name].stamp.TimeText()), f.time) << f.name;
  }
}

TEST_F(PosixSurveyTest, ReadOnlyAndHiddenBits) {
  // R depends on the owner's write bit alone: 0466 lets group and others write and is still R,
  // while 0644 and 0755 are not. H comes from the leading dot, and R is written before H.
  struct {
    const char* name;
    mode_t mode;
    const char* letters;
  } files[] = {{"plain", 0644, ""},      {"read-only", 0444, "R"}, {"owner-read", 0400, "R"},
               {"others-write", 0466, "R"}, {"script", 0755, ""},  {".dotfile", 0644, "H"},
               {".hidden-ro", 0444, "RH"}, {"no-rights", 0000, "R"}};
  for (const auto& f : files) tree.File(f.name, "x", f.mode);
  auto rows = ListRows();
  for (const auto& f : files) {
    // Checked first because rows[...] would quietly add an empty row for a missing name, and the
    // tests of the bits below would then read that.
    ASSERT_EQ(rows.count(f.name), 1u) << f.name;
    EXPECT_EQ(AttributeLetters(rows[f.name].attr), f.letters) << f.name;
    EXPECT_EQ(rows[f.name].attr & (kAttrFolder | kAttrLink | kAttrSystem), 0u) << f.name;
  }
}

TEST_F(PosixSurveyTest, HiddenAndReadOnlyFoldersAreEntered) {
  tree.Folder(".hidden");
  tree.File(".hidden/in-hidden");
  tree.Folder("read-only", 0555);
  tree.File("read-only/in-read-only");
  tree.Folder(".both", 0500);
  tree.File(".both/in-both");
  tree.Folder("read-only/nested", 0555);
  tree.File("read-only/nested/in-nested");
  // Applied once the files are in place, because a folder without its write bit takes no new
  // entries from an ordinary user.
  tree.ApplyFolderModes();

  auto rows = ListRows();
  EXPECT_THAT(Names(rows), UnorderedElementsAreArray(std::vector<std::string>{
                               "in-hidden", "in-read-only", "in-both", "in-nested"}));
  EXPECT_EQ(rows["in-hidden"].path, tree.Path(".hidden"));
  EXPECT_EQ(rows["in-read-only"].path, tree.Path("read-only"));
  EXPECT_EQ(rows["in-both"].path, tree.Path(".both"));
  EXPECT_EQ(rows["in-nested"].path, tree.Path("read-only/nested"));
  // Modes 0555 and 0500 both leave the owner the read and search bits, which is all a walk needs.
  EXPECT_EQ(survey.UnreadableFolders(), 0u);
}

TEST_F(PosixSurveyTest, EmptySearchedFolder) {
  auto rows = ListRows();
  EXPECT_THAT(rows, IsEmpty());
  // With nothing found, the root record must have neither a first file nor a first folder hanging
  // from it.
  EXPECT_EQ(survey.RootRec.FileLink, nullptr);
  EXPECT_EQ(survey.RootRec.FolderLink, nullptr);
}

TEST_F(PosixSurveyTest, SearchedFolderThatCannotBeWalked) {
  tree.File("a-file", "x");
  // Three ways to fail: nothing there, a file where a folder is expected, and a missing parent.
  // The same survey is used for all of them, so each walk must also leave the root record empty
  // for the next.
  for (const std::string& top :
       {tree.Path("missing"), tree.Path("a-file"), tree.Path("missing/below")}) {
    auto rows = ListRows(top);
    EXPECT_THAT(rows, IsEmpty()) << top;
    EXPECT_EQ(survey.RootRec.FileLink, nullptr) << top;
    EXPECT_EQ(survey.RootRec.FolderLink, nullptr) << top;
  }
}

TEST_F(PosixSurveyTest, UnreadableSearchedFolder) {
  tree.Folder("closed", 0000);
  tree.File("closed-would-hide");  // a file that must not turn up below the closed folder
  // Root can read a folder of mode 0000, so the walk has to run without root's rights for the
  // folder to be closed at all.
  RunUnprivileged([&] {
    tree.ApplyFolderModes();
    auto rows = ListRows(tree.Path("closed"));
    EXPECT_THAT(rows, IsEmpty());
    EXPECT_EQ(survey.RootRec.FileLink, nullptr);
    EXPECT_EQ(survey.RootRec.FolderLink, nullptr);
  }, {tree.Path()});
}

TEST_F(PosixSurveyTest, SkippedFoldersAreNamedWithTheirReason) {
  // Sub-folders that change between their parent's listing and their own open: one removed, one
  // swapped for a link (never followed). Both stay in the tree without children and are named.
  tree.Folder("a");
  tree.File("a/kept");
  tree.Folder("gone");
  tree.File("gone/lost");
  tree.Folder("swapped");
  tree.File("top-file");
  tree.ApplyFolderModes();
  // The hook makes the race happen at a fixed point. "gone" holds a file and needs remove_all,
  // while "swapped" is empty and must be gone before the link can take its name.
  host.on_pump = [&](int pump) {
    if (pump != 2) return;  // the top is read; no sub-folder is opened yet
    std::filesystem::remove_all(tree.Path("gone"));
    std::filesystem::remove(tree.Path("swapped"));
    std::filesystem::create_directory_symlink(tree.Path("a"), tree.Path("swapped"));
  };
  auto rows = ListRows();
  // "lost" is missing because its folder vanished before it was opened.
  EXPECT_THAT(Names(rows), UnorderedElementsAreArray(std::vector<std::string>{"kept", "top-file"}));
  std::map<std::string, int> skipped;
  for (const SkippedFolder& f : source.SkippedFolders()) skipped[f.path] = f.error;
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped.at(tree.Path("gone")), ENOENT);
  // Opening a link with links refused can report either error, depending on the flags and the
  // system, so both are accepted.
  int swapped = skipped.at(tree.Path("swapped"));
  EXPECT_TRUE(swapped == ELOOP || swapped == ENOTDIR) << std::strerror(swapped);
  EXPECT_EQ(survey.UnreadableFolders(), 2u);

  // The list belongs to one walk: the next starts empty.
  host.on_pump = nullptr;
  ListRows();
  EXPECT_THAT(source.SkippedFolders(), IsEmpty());
}

TEST_F(PosixSurveyTest, UnreadableSubFoldersAreCounted) {
  tree.Folder("closed", 0000);
  tree.File("closed/never-seen");
  // Mode 0444 has no search bit: reading the names works, but asking for an entry's size or type
  // fails with EACCES. The folder then counts as skipped, and the file in it is not listed by name
  // alone.
  tree.Folder("list-only", 0444);  // names can be read, entries cannot be looked at
  tree.File("list-only/hidden-from-stat");
  tree.File("open-file");
  RunUnprivileged([&] {
    tree.ApplyFolderModes();
    auto rows = ListRows();
    EXPECT_THAT(Names(rows), UnorderedElementsAreArray(std::vector<std::string>{"open-file"}));
    EXPECT_EQ(survey.UnreadableFolders(), 2u);
    std::map<std::string, int> skipped;
    for (const SkippedFolder& f : source.SkippedFolders()) skipped[f.path] = f.error;
    // Comparing the whole map also shows that no other folder was reported, the readable top among
    // them.
    EXPECT_EQ(skipped, (std::map<std::string, int>{{tree.Path("closed"), EACCES},
                                                   {tree.Path("list-only"), EACCES}}));
  }, {tree.Path()});
}

}  // namespace
}  // namespace kova::test
