// The window's file export against each kind of chosen name: links stay and their final target
// is written, FIFOs and devices are written through (a FIFO without reader fails at once instead
// of freezing the window), hard-linked files are written for every name, and a read-only file is
// refused whoever runs the program.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fake_export_host.h"
#include "scripted_dialogs.h"
#include "temp_folder.h"
#include "tests/common/unprivileged.h"
#include "ui/export_commands.h"

namespace kova::ui::testing {
namespace {

namespace fs = std::filesystem;
using kova::test::RunsInUnprivilegedChild;
using kova::test::RunUnprivileged;

// Exports one row to names that are links, pipes, devices, sockets or files with unusual owners
// and modes, and checks that the object behind the name is still what it was. The fixture's
// ExportTo answers the dialogs and returns the messages: an empty list means the export went
// through, the name followed by "I/O Error" means it was refused. Where permissions matter, the
// check runs in an unprivileged process, because root passes most permission checks.
const LocalStamp kStamp{2024, 1, 2, 3, 4, 5};
const char kRowsCsv[] = "/data/a,b.txt,12,,2024/01/02,03:04:05\r\n";

// Uses lstat so that a link would be reported as a link and not as its target. The check is
// non-fatal because the fatal kind cannot be used in a function that returns a value.
struct stat Lstat(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st;
}

// Sorted, because a directory iterator gives its entries in no fixed order.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ExportTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other users need to read and enter the folder, since some checks run as an unprivileged
    // user.
    chmod(temp.path().c_str(), 0755);
    host.values.SaveFolder = temp.path() + "/";
    host.rows.Append("/data/a", "b.txt", 12, 0, kStamp);
  }
  // Exports the list as CSV to `name`, answering Yes to the overwrite question; the messages
  // shown.
  std::vector<std::string> ExportTo(const std::string& name) {
    // Cleared so that the returned messages belong to this export and not to an earlier one in the
    // same test.
    dialogs.messages.clear();
    dialogs.Choose(name);
    dialogs.overwrite_answer = true;
    commands.CsvBitBtnClick();
    return dialogs.messages;
  }

  TempFolder temp;
  FakeExportHost host;
  ScriptedDialogs dialogs;
  ExportCommands commands{host, dialogs};
};

TEST_F(ExportTargetTest, LinksStayAndTheFileAtTheEndIsWritten) {
  fs::create_directories(temp.File("deeper"));
  WriteBytes(temp.File("deeper/real.csv"), "old content, longer than the list");
  fs::create_symlink("deeper/real.csv", temp.File("link.csv"));
  fs::create_symlink("link.csv", temp.File("chain.csv"));
  // The target does not exist yet. Being relative, it is resolved from the folder of the link, so
  // the export has to create made.csv beside it.
  fs::create_symlink("made.csv", temp.File("dangling.csv"));
  for (const char* name : {"link.csv", "chain.csv"}) {
    // Restores the old content for each name; otherwise the second round would find the right
    // bytes already there and prove nothing.
    WriteBytes(temp.File("deeper/real.csv"), "old content, longer than the list");
    EXPECT_TRUE(ExportTo(temp.File(name)).empty()) << name;
    EXPECT_EQ(ReadBytes(temp.File("deeper/real.csv")), kRowsCsv) << name;
  }
  EXPECT_TRUE(ExportTo(temp.File("dangling.csv")).empty());
  EXPECT_EQ(ReadBytes(temp.File("made.csv")), kRowsCsv);
  for (const char* name : {"link.csv", "chain.csv", "dangling.csv"})
    EXPECT_TRUE(fs::is_symlink(temp.File(name))) << name;
  EXPECT_EQ(host.activity, "出力完了");
}

TEST_F(ExportTargetTest, AFifoIsWrittenThroughOnlyWhileSomeoneReads) {
  const std::string fifo = temp.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // No reader: the window must not wait for one.
  EXPECT_EQ(ExportTo(fifo), std::vector<std::string>{fifo + "I/O Error"});

  // O_NONBLOCK lets this open return although no writer exists yet. The reader must be open before
  // the export starts, or the export would fail as above.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(ExportTo(fifo).empty());
  char buf[4096];
  // Reading after the export works in a single thread because the 39 bytes of the row fit into the
  // pipe and wait there.
  ssize_t n = read(reader, buf, sizeof buf);
  close(reader);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), kRowsCsv);
  EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));
}

TEST_F(ExportTargetTest, ADeviceIsWrittenThroughAndASocketRefused) {
  std::string device = temp.File("null");
  // Creating a device node takes root rights, so other users test through a link to /dev/null.
  if (RunsInUnprivilegedChild())
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  else
    fs::create_symlink("/dev/null", device);
  EXPECT_TRUE(ExportTo(device).empty());
  // Resolving the path first makes the check the same for the node and for the link. It would fail
  // if a regular file had taken the place of the device.
  EXPECT_TRUE(S_ISCHR(Lstat(fs::canonical(device).string()).st_mode));

  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = temp.File("sock");
  // Strictly less, so that the terminating zero byte copied below also fits into sun_path.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(ExportTo(path), std::vector<std::string>{path + "I/O Error"});
  close(s);
  EXPECT_TRUE(S_ISSOCK(Lstat(path).st_mode));
}

// Writing into the existing file reaches both names. Replacing it by a new file would leave "old"
// in two.csv and a link count of 1.
TEST_F(ExportTargetTest, AHardLinkedFileIsWrittenForEveryName) {
  WriteBytes(temp.File("one.csv"), "old");
  fs::create_hard_link(temp.File("one.csv"), temp.File("two.csv"));
  EXPECT_TRUE(ExportTo(temp.File("one.csv")).empty());
  EXPECT_EQ(ReadBytes(temp.File("two.csv")), kRowsCsv);
  EXPECT_EQ(Lstat(temp.File("one.csv")).st_nlink, 2u);
}

// Root may write a file of mode 0444 as far as the system is concerned, so the refusal has to come
// from the export looking at the mode. The folder listing shows that no additional file was left
// behind.
TEST_F(ExportTargetTest, AReadOnlyFileIsRefusedForEveryUser) {
  const std::string name = temp.File("ro.csv");
  WriteBytes(name, "old");
  chmod(name.c_str(), 0444);
  auto check = [&] {
    EXPECT_EQ(ExportTo(name), std::vector<std::string>{name + "I/O Error"});
    EXPECT_EQ(ReadBytes(name), "old");
    EXPECT_EQ(Names(temp.path()), std::vector<std::string>{"ro.csv"});
  };
  check();  // as the suite's user: root in CI
  RunUnprivileged(check, {temp.path()});
}

TEST_F(ExportTargetTest, AFileOfAnotherOwnerKeepsOwnerAndModeAsRootWritesIt) {
  if (!RunsInUnprivilegedChild()) GTEST_SKIP() << "needs a file of another user: run as root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string name = temp.File("tool");
  WriteBytes(name, "old");
  ASSERT_EQ(chown(name.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  // Set after the owner, because chown can clear the set-user-ID bit, the 04000 in 04750.
  ASSERT_EQ(chmod(name.c_str(), 04750), 0);
  EXPECT_TRUE(ExportTo(name).empty());
  const struct stat after = Lstat(name);
  EXPECT_EQ(after.st_uid, nobody->pw_uid);
  EXPECT_EQ(after.st_mode & 07777, 04750u);
  EXPECT_EQ(ReadBytes(name), kRowsCsv);
}

TEST_F(ExportTargetTest, AWritableFileInAFolderTheUserMayNotWriteAndALongName) {
  // 255 bytes is the usual limit for a file name on Linux, so no helper file with a longer name
  // derived from it could be made.
  const std::string longest = temp.File(std::string(255, 'n'));
  WriteBytes(longest, "old");
  RunUnprivileged([&] {
    // Without write permission on the folder no new file can be created in it. The export can
    // succeed just by writing into the existing file.
    ASSERT_EQ(chmod(temp.path().c_str(), 0555), 0);
    EXPECT_TRUE(ExportTo(longest).empty());
    EXPECT_EQ(ReadBytes(longest), kRowsCsv);
    // The folder must be writable again before its entries can be removed.
    chmod(temp.path().c_str(), 0755);
  }, {temp.path()});
}

}  // namespace
}  // namespace kova::ui::testing
