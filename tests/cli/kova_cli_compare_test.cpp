// kova-cli --compare, run as the program itself: a tree, its list, then files added, removed,
// changed and moved and a folder renamed; two list files; files that are no list; the usage.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace {

namespace fs = std::filesystem;
using kova::cli_test::ReadFile;
using kova::cli_test::RunResult;

// Runs the built program on a small tree of files and checks its exit status, its difference rows
// and its messages. The comparison tests first build seven files and save their listing as
// old.csv, then alter the tree or the listing and compare again. An exit status of 0 stands for no
// difference, 1 for differences found and 2 for input or arguments that cannot be used. Lists and
// captured streams lie beside the tree folder, not in it, so they never turn up as rows. The
// listing must be made before the tree is changed, since it is the old side of the comparison.
class KovaCliCompare : public ::testing::Test {
 protected:
  // The folder name holds the process id and the test name, so tests running side by side do not
  // share a tree. This also sets TZ to Asia/Tokyo, on which the expected clock times depend.
  void SetUp() override { root_ = kova::cli_test::MakeTestRoot("kova_cmp_"); }
  void TearDown() override { fs::remove_all(root_); }

  // 2000-01-02 03:04:05 in Tokyo, plus `later` seconds.
  void MakeFile(const std::string& rel, const std::string& content, time_t later = 0) {
    const fs::path p = root_ / "tree" / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement. The time must be set after
    // that, because a later flush would stamp the file with the current time.
    std::ofstream(p, std::ios::binary) << content;
    // 946749845 is 2000-01-01 18:04:05 UTC, nine hours behind Tokyo. Access and modification time
    // get the same value.
    const struct timespec times[2] = {{946749845 + later, 0}, {946749845 + later, 0}};
    utimensat(AT_FDCWD, p.c_str(), times, 0);
  }

  // Each run truncates the same two capture files, but the result holds copies, so earlier results
  // stay usable. A status of -1 means the program could not be started.
  RunResult Run(std::vector<std::string> args) {
    return kova::cli_test::RunProgram(KOVA_CLI_PATH, std::move(args), root_);
  }

  std::string Tree() const { return (root_ / "tree").string(); }
  std::string At(const std::string& name) const { return (root_ / name).string(); }

  // The tree of the real case, and its list as old.csv.
  void MakeFirstSurvey() {
    MakeFile("docs/a.txt", "a");
    MakeFile("docs/b.txt", "bb");
    MakeFile("docs/old.txt", "old");
    MakeFile("photos/2024/p1.jpg", "p1");
    MakeFile("photos/2024/p2.jpg", "p2");
    MakeFile("inbox/report.pdf", "report");
    MakeFile("日本/語.txt", "ja");  // Shift-JIS bytes in one list, UTF-8 in the other
    ASSERT_EQ(Run({"-q", "-o", At("old.csv"), Tree()}).status, 0);
  }
  void ChangeTree() {
    fs::remove(root_ / "tree/docs/old.txt");                       // removed
    // Has the size (3 bytes) and time of the removed old.txt but another name, and the tests
    // expect an addition and a removal, not a move.
    MakeFile("docs/new.txt", "new");                               // added
    fs::remove(root_ / "tree/docs/b.txt");
    MakeFile("docs/b.txt", "bbbb", 60);                            // changed: size, time
    // A rename keeps name, size and modification time, so just the folder differs.
    fs::rename(root_ / "tree/inbox/report.pdf", root_ / "tree/docs/report.pdf");  // moved
    // Renaming one folder counts once per file in it: p1.jpg and p2.jpg here, with report.pdf,
    // make the three moves expected.
    fs::rename(root_ / "tree/photos/2024", root_ / "tree/photos/2024-summer");    // renamed
  }
  fs::path root_;
};

TEST_F(KovaCliCompare, TheSameTreeHasNoDifference) {
  MakeFirstSurvey();
  const RunResult r = Run({"-q", "--compare", At("old.csv"), Tree()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kova-cli: 追加 0, 削除 0, 変更 0, 移動 0 (7 rows in " + At("old.csv") +
                       ", 7 in " + Tree() + ")\n");
}

TEST_F(KovaCliCompare, EachChangeOfTheTreeIsOneLine) {
  MakeFirstSurvey();
  ChangeTree();
  const RunResult r = Run({"-q", "--compare", At("old.csv"), Tree()});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string t = Tree();
  // A removed file shows its old data in the front columns and leaves the tail empty. A moved one
  // has the old folder in the tail, while a changed one leaves that column empty because its
  // folder is the same.
  EXPECT_EQ(r.out,
            "変更," + t + "/docs,b.txt,4,,2000/01/02,03:05:05,サイズ 時刻,,2,,2000/01/02,03:04:05\r\n"
            "追加," + t + "/docs,new.txt,3,,2000/01/02,03:04:05,,,,,,\r\n"
            "削除," + t + "/docs,old.txt,3,,2000/01/02,03:04:05,,,,,,\r\n"
            "移動," + t + "/docs,report.pdf,6,,2000/01/02,03:04:05,," + t + "/inbox,6,,2000/01/02,03:04:05\r\n"
            "移動," + t + "/photos/2024-summer,p1.jpg,2,,2000/01/02,03:04:05,," + t + "/photos/2024,2,,2000/01/02,03:04:05\r\n"
            "移動," + t + "/photos/2024-summer,p2.jpg,2,,2000/01/02,03:04:05,," + t + "/photos/2024,2,,2000/01/02,03:04:05\r\n");
  EXPECT_NE(r.err.find("追加 1, 削除 1, 変更 1, 移動 3 (7 rows in"), std::string::npos) << r.err;
}

TEST_F(KovaCliCompare, TwoListFilesWithoutASurvey) {
  MakeFirstSurvey();
  ChangeTree();
  ASSERT_EQ(Run({"-q", "-f", "txt", "-E", "cp932", "-H", "-o", At("new.txt"), Tree()}).status, 0);
  const RunResult with = Run({"--compare", At("old.csv"), "--with", At("new.txt")});
  const RunResult survey = Run({"-q", "--compare", At("old.csv"), Tree()});
  EXPECT_EQ(with.status, 1) << with.err;
  // Both runs see the same changed tree, so the list's encoding, layout and heading line must
  // leave no trace in the rows.
  EXPECT_EQ(with.out, survey.out);
  EXPECT_NE(with.err.find("is compared as the list it would be as TXT, Shift-JIS"), std::string::npos)
      << with.err;
  // And the output in another form, to a file.
  const RunResult sheet = Run({"--compare", At("old.csv"), "--with", At("new.txt"), "-f", "sheet",
                               "-E", "utf-8-bom", "-H", "-o", At("diff.csv")});
  EXPECT_EQ(sheet.status, 1) << sheet.err;
  const std::string bytes = ReadFile(root_ / "diff.csv");
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // The heading starts after the three bytes of the mark, so 3 is taken off the position of the
  // line end to get its length.
  EXPECT_EQ(bytes.substr(3, bytes.find("\r\n") - 3),
            "種別,パス名,ファイル名,サイズ,属性,更新日,更新時間,変更点,元のパス名,元のサイズ,元の属性,"
            "元の更新日,元の更新時間");
}

TEST_F(KovaCliCompare, AFileThatIsNoListIsTroubleNamedByItsLine) {
  MakeFile("x", "x");
  std::ofstream(At("people.csv"), std::ios::binary) << "name,age\r\nBob,3\r\n";
  const RunResult r = Run({"-q", "--compare", At("people.csv"), Tree()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kova-cli: " + At("people.csv") + ":2: not a line of a list that kova writes\n");
  // Neither file is usable, yet the exact match below allows just the message about the old list.
  const RunResult missing = Run({"--compare", At("none.csv"), "--with", At("people.csv")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "kova-cli: " + At("none.csv") + ": No such file or directory\n");
}

TEST_F(KovaCliCompare, AnUnreadableLineIsTrouble) {
  MakeFirstSurvey();
  std::string list = ReadFile(root_ / "old.csv");
  list.insert(list.find('\n') + 1, Tree() + "/docs,junk\r\n");
  std::ofstream(At("old.csv"), std::ios::binary) << list;
  const RunResult r = Run({"-q", "--compare", At("old.csv"), Tree()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(At("old.csv") + ": 1 line(s) cannot be read (line 2)"), std::string::npos) << r.err;
}

TEST_F(KovaCliCompare, AListOutOfOrderIsComparedByAHashAndSaysSo) {
  MakeFirstSurvey();
  // The first line last, as an editor's sort by another column might leave it.
  std::string list = ReadFile(root_ / "old.csv");
  const size_t second = list.find('\n') + 1;
  list = list.substr(second) + list.substr(0, second);
  std::ofstream(At("old.csv"), std::ios::binary) << list;
  ChangeTree();
  const RunResult r = Run({"-q", "--compare", At("old.csv"), Tree()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(At("old.csv") + ":7: not in the order kova writes"), std::string::npos) << r.err;
  // The same counts as for the ordered list: the order of the rows must not alter the result.
  EXPECT_NE(r.err.find("追加 1, 削除 1, 変更 1, 移動 3 (7 rows in"), std::string::npos) << r.err;
}

TEST_F(KovaCliCompare, Usage) {
  struct Case {
    std::vector<std::string> args;
    // Holds just the first line of the message; the closing hint is the same for each case and is
    // added in the loop.
    std::string message;
  } cases[] = {
      {{"--with", "b.csv", "."}, "kova-cli: --with needs --compare OLD\n"},
      {{"--compare", "a.csv", "--with", "b.csv", "."}, "kova-cli: --with NEW takes the place of FOLDER: '.'\n"},
      {{"--compare", "a.csv"}, "kova-cli: no FOLDER given\n"},
      {{"--compare", "a.csv", "--count", "."}, "kova-cli: --compare cannot be given with --count\n"},
      {{"--compare", "a.csv", "-f", "xlsx", "."}, "kova-cli: --compare writes lines: use -f csv, txt, clip or sheet\n"},
  };
  for (Case& c : cases) {
    // The test creates neither a.csv nor b.csv, so the expected messages rest on the arguments
    // alone.
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message + "Try 'kova-cli --help'.\n");
  }
}

}  // namespace
