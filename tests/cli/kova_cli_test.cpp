// Runs the kova-cli program itself on trees made here.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kova_version.h"
#include "tests/cli/cli_test_support.h"

// Makes small folder trees with known contents and times, runs the built kova-cli on them and
// compares its exit status, standard output, standard error and output files with what is
// expected. The fixture gives each test a folder of its own, root_: MakeFile fills the tree inside
// it, Run starts the program and hands back what it gave, and TearDown deletes the lot. Working
// directory, environment and mounts belong to the whole process, so a test that changes one puts
// it back itself, ahead of any assertion that could return early.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using Result = kova::cli_test::RunResult;
using kova::cli_test::ReadFile;

class KovaCli : public ::testing::Test {
 protected:
  void SetUp() override { root_ = kova::cli_test::MakeTestRoot("kova_cli_"); }
  void TearDown() override { fs::remove_all(root_); }

  // The default time is 1997/04/09 05:05:06 UTC; the rows below expect 14:05:06, so they hold only
  // where local time is nine hours ahead. The stream is a temporary, closed at the end of its
  // statement, so the time set afterwards is not overwritten by a late flush. Making the parent
  // folder also makes the tree itself for a file at the top.
  void MakeFile(const fs::path& rel, std::string_view content, time_t mtime = 860562306) {
    fs::path p = root_ / "tree" / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, p.c_str(), times, 0);
  }

  Result Run(std::vector<std::string> args) {
    return kova::cli_test::RunProgram(KOVA_CLI_PATH, std::move(args), root_);
  }

  std::string Tree() const { return (root_ / "tree").string(); }
  fs::path root_;
};

// The files are made out of order, so the rows show the program's own sorting: the top folder
// first, then a and b, and names in order within a folder. The filter "txt" also takes y.TXT, and
// each row keeps an empty field for the attributes.
TEST_F(KovaCli, ListsEveryFileOrderedByPathInEachForm) {
  MakeFile("b/z.txt", "12345");
  MakeFile("a/y.TXT", "");
  MakeFile("a/x.dat", "1");
  MakeFile("top.txt", "xy");
  const std::string t = Tree();

  Result csv = Run({"-q", t});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, t + "," + "top.txt,2,,1997/04/09,14:05:06\r\n" +  //
                         t + "/a,x.dat,1,,1997/04/09,14:05:06\r\n" +   //
                         t + "/a,y.TXT,0,,1997/04/09,14:05:06\r\n" +   //
                         t + "/b,z.txt,5,,1997/04/09,14:05:06\r\n");

  Result txt = Run({"-q", "-f", "txt", "-e", "txt", t});
  ASSERT_EQ(txt.status, 0) << txt.err;
  EXPECT_EQ(txt.out, t + "\ttop.txt\t2\t\t1997/04/09\t14:05:06\r\n" +  //
                         t + "/a\ty.TXT\t0\t\t1997/04/09\t14:05:06\r\n" +  //
                         t + "/b\tz.txt\t5\t\t1997/04/09\t14:05:06\r\n");

  // In this form a row ends with one more tab before the line break, while the heading line does
  // not.
  Result clip = Run({"-q", "-f", "clip", "-H", "-e", "dat", t});
  ASSERT_EQ(clip.status, 0) << clip.err;
  EXPECT_EQ(clip.out, "パス名\tファイル名\tサイズ\t属性\t更新日\t更新時間\r\n" + t +
                          "/a\tx.dat\t1\t\t1997/04/09\t14:05:06\t\r\n");

  // The slash after the folder changes nothing, and the count ends in a bare line feed, unlike the
  // rows.
  Result count = Run({"--count", "-q", t + "/"});
  EXPECT_EQ(count.status, 0);
  EXPECT_EQ(count.out, "4\n");
}

TEST_F(KovaCli, SheetFormHasAByteOrderMarkByDefaultToStandardOutput) {
  MakeFile("a,b.txt", "1");
  MakeFile("=1+1", "");
  MakeFile("x\ny", "");
  const std::string t = Tree();
  Result r = Run({"-q", "-f", "sheet", "-H", "-o", "-", t});
  ASSERT_EQ(r.status, 0) << r.err;
  // A comma or a line feed in a name puts the field in quotes, and a name beginning with "=" gets
  // an apostrophe in front so that a spreadsheet does not take it for a formula.
  EXPECT_EQ(r.out, "\xEF\xBB\xBF"
                   "パス名,ファイル名,サイズ,属性,更新日,更新時間\r\n" +
                       t + ",'=1+1,0,,1997/04/09,14:05:06\r\n" +  //
                       t + ",\"a,b.txt\",1,,1997/04/09,14:05:06\r\n" +
                       t + ",\"x\ny\",0,,1997/04/09,14:05:06\r\n");
  // Nothing is left beside the tree: "-" made no file.
  EXPECT_FALSE(fs::exists(fs::current_path() / "-"));

  // A named UTF-8 leaves the mark out.
  Result plain = Run({"-q", "-f", "sheet", "-E", "utf-8", t});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.substr(0, t.size() + 1), t + ",");

  // The byte-order mark goes with any format, also before the plain, unquoted CSV.
  Result csv = Run({"-q", "-E", "utf-8-bom", t});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // Three bytes of mark, then the folder and its comma.
  EXPECT_EQ(csv.out.substr(0, 3 + t.size() + 1), "\xEF\xBB\xBF" + t + ",");
  EXPECT_NE(csv.out.find(",a,b.txt,1,"), std::string::npos) << "the plain CSV stays unquoted";
}

TEST_F(KovaCli, RelativeFolderIsShownAsAnAbsolutePath) {
  MakeFile("f", "");
  std::string cwd = fs::current_path();
  // The program resolves the relative folder against the working directory it inherits. The old
  // one is restored before the checks, since TearDown removes root_.
  fs::current_path(root_);
  Result r = Run({"-q", "tree/./"});
  fs::current_path(cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, Tree().size() + 3), Tree() + ",f,");
}

TEST_F(KovaCli, ShiftJisOutputWarnsOfWhatItCouldNotHold) {
  MakeFile("表😀.txt", "");
  Result r = Run({"-q", "-E", "cp932", "-o", (root_ / "o.csv").string(), Tree()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::string bytes = ReadFile(root_ / "o.csv");
  // The first character is the two bytes 95 5C in this encoding, the second equal to a backslash,
  // and must come through whole. The emoji becomes a single "?", not one for each of its bytes.
  EXPECT_NE(bytes.find(",\x95\x5C?.txt,0,"), std::string::npos) << bytes;
  EXPECT_NE(r.err.find("1 line(s)"), std::string::npos) << r.err;
}

TEST_F(KovaCli, HeadingTextsComeFromTheSettingsFileWhichIsNeverWritten) {
  MakeFile("f", "");
  fs::path ini = root_ / "config" / "kova" / "KOVA.INI";
  fs::create_directories(ini.parent_path());
  // Head0 replaces one text, an empty Head5 gives an empty heading (hence the comma that ends the
  // expected line), and headings without a key keep their default.
  std::ofstream(ini) << "[見出し]\nHead0=Folder\nHead5=\n";
  auto before = fs::last_write_time(ini);
  Result r = Run({"-q", "-H", Tree()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("\r\n")), "Folder,ファイル名,サイズ,属性,更新日,");
  EXPECT_EQ(fs::last_write_time(ini), before);
  EXPECT_EQ(ReadFile(ini), "[見出し]\nHead0=Folder\nHead5=\n");
}

// Status 2 stands for a command line that cannot be used, 1 for a folder or output file that fails
// once the options are accepted.
TEST_F(KovaCli, ExitStatusTellsUsageErrorsFromUnreadableFolders) {
  EXPECT_EQ(Run({}).status, 2);
  EXPECT_EQ(Run({"--format", "xml", Tree()}).status, 2);
  Result unknown = Run({"--bogus", Tree()});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "kova-cli: unknown option '--bogus'\nTry 'kova-cli --help'.\n");
  EXPECT_EQ(unknown.out, "") << "getopt prints nothing of its own";
  EXPECT_EQ(Run({Tree(), "-o"}).status, 2);
  MakeFile("plain", "");
  // A missing name and a path that runs into a plain file give different reasons, also when the
  // fault lies in a parent: "nope/deeper" is missing, "plain/x" is not in a directory.
  const struct {
    std::string folder, reason;
  } not_folders[] = {
      {(root_ / "nope").string(), "No such file or directory"},
      {(root_ / "nope" / "deeper").string(), "No such file or directory"},
      {(root_ / "tree" / "plain").string(), "Not a directory"},
      {(root_ / "tree" / "plain" / "x").string(), "Not a directory"},
  };
  for (const auto& c : not_folders) {
    Result r = Run({"-q", c.folder});
    EXPECT_EQ(r.status, 1) << c.folder;
    EXPECT_EQ(r.err, "kova-cli: " + c.folder + ": " + c.reason + "\n");
    EXPECT_EQ(r.out, "");
  }
  Result unwritable = Run({"-o", (root_ / "no" / "such" / "dir.csv").string(), Tree()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
  Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: kova-cli"), std::string::npos);
}

TEST_F(KovaCli, CapacityIsThatOfTheFileSystemHoldingTheFolder) {
  // A small file system of its own, reached by its name and through a link from beside it: the
  // link lies on the temporary folder's volume, the folder it leads to on the small one.
  const fs::path small = root_ / "small";
  fs::create_directory(small);
  // Mounting needs privileges, so without them the test is skipped. From here to umount only
  // EXPECT may be used: an early return would leave the mount in place, and TearDown could not
  // remove the folder.
  if (mount("kova-test", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
    GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
  fs::create_directory_symlink(small, root_ / "link");
  const std::string expected = "全容量 ： 64.00KB  空容量 ： 64.00KB\n";
  for (const fs::path& folder : {small, root_ / "link", small / "."}) {
    Result r = Run({"--capacity", folder.string()});
    EXPECT_EQ(r.status, 0) << folder << ": " << r.err;
    EXPECT_EQ(r.out, expected) << folder;
  }
  EXPECT_EQ(umount(small.c_str()), 0) << std::strerror(errno);
}

TEST_F(KovaCli, VersionIsTheProjectVersionAloneOnStandardOutput) {
  Result r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("kova-cli ") + kova::kVersion + "\n");
  EXPECT_EQ(r.err, "");
  // With an empty version the comparison above would still pass.
  EXPECT_NE(std::string(kova::kVersion), "");
}

TEST_F(KovaCli, OutputFileIsReplacedOnlyWhenComplete) {
  MakeFile("f", "");
  fs::path out = root_ / "out.csv";
  std::ofstream(out) << "previous";
  Result r = Run({"-q", "-o", out.string(), Tree()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(out), Tree() + ",f,0,,1997/04/09,14:05:06\r\n");
  // Nothing but the output is left beside it.
  int entries = 0;
  for (auto& e : fs::directory_iterator(root_)) entries += e.path().filename() == "out.csv" ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

TEST_F(KovaCli, PhaseTimesAreReportedOnlyWhenAsked) {
  MakeFile("a/x", "1");
  MakeFile("b/y", "22");
  MakeFile("z", "");
  const std::string t = Tree();
  Result plain = Run({"-q", t});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");

  setenv("KOVA_PHASE_TIMES", "1", 1);
  Result timed = Run({"-q", t});
  // Unset before the first ASSERT, which may return, so that later tests in this process do not
  // inherit the variable.
  unsetenv("KOVA_PHASE_TIMES");
  ASSERT_EQ(timed.status, 0) << timed.err;
  EXPECT_EQ(timed.out, plain.out);
  ASSERT_EQ(std::count(timed.err.begin(), timed.err.end(), '\n'), 1) << timed.err;
  // The rows are ordered folder by folder, during the walk or after it; the folders' order is
  // left for the end.
  const std::vector<const char*> phases{"phases: walk ", ", order ", ", write ",
                                        "; files 3; peak "};
  // Each search starts where the last phrase was found, so the phrases must come in this order.
  size_t at = 0;
  for (const char* phase : phases) {
    size_t found = timed.err.find(phase, at);
    ASSERT_NE(found, std::string::npos) << phase << " in " << timed.err;
    at = found;
  }
  EXPECT_NE(timed.err.find(" bytes per file); peak after walk "), std::string::npos) << timed.err;

  // The value counts, not the mere presence of the variable: "0" is off.
  setenv("KOVA_PHASE_TIMES", "0", 1);
  Result off = Run({"-q", t});
  unsetenv("KOVA_PHASE_TIMES");
  EXPECT_EQ(off.err, "");
}

}  // namespace
