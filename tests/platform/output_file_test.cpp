// The file writer against a real file system: what each kind of name becomes after a write,
// what is left after a failure, an interrupt or a kill, and the owner and mode of a replaced file.

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/output_file.h"
#include "tests/common/unprivileged.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using test::RunsInUnprivilegedChild;
using test::RunUnprivileged;
using Mode = OutputFile::Mode;

// A file that cannot be opened reads as an empty string, so the callers compare with text that is
// not empty.
std::string Read(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The mode is set with chmod because the one given at creation passes through the umask; chmod
// also sets the set-ID bits that some tests need. A failed ASSERT here returns from Put only, not
// from the test that called it.
void Put(const std::string& p, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_EQ(chmod(p.c_str(), mode), 0) << p;
}

// Looks at the name itself and does not follow a link, so a link that was replaced by a file is
// noticed. On failure the test is marked as failed and a zeroed struct comes back.
struct stat Lstat(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p << ": " << strerror(errno);
  return st;
}

// Writes `content` whole: "" when that worked, else the error's text.
std::string WriteWhole(const std::string& path, const std::string& content,
                       Mode mode = Mode::Replace, OutputFile::Options options = {}) {
  OutputFile f;
  std::string error;
  // Open reports failure through its result and the error text, the later steps by throwing; both
  // are turned into one string for the tests to compare.
  if (!f.Open(path, mode, options, &error)) return error;
  // Write may only fill the buffer, so a short text can meet its disk error as late as Close. Both
  // calls therefore belong inside the try. After an exception the writer is destroyed without a
  // completed Close.
  try {
    f.Write(content);
    f.Close();
  } catch (const FileWriteError& e) {
    return e.what();
  }
  return "";
}

// Gives each test an empty folder of its own. P() makes a path in it and Names() lists what is
// there, which is how the tests notice a temporary file left behind.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so it needs a string that may be changed.
    std::string pattern = (fs::temp_directory_path() / "kova-out-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // mkdtemp makes the folder with mode 0700; other users must be able to enter it for the tests
    // that write as an unprivileged user.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }
  void TearDown() override {
    std::error_code ec;
    // Tests may leave folders without write permission, and their entries could then not be
    // removed. Links are passed over because chmod follows them and would change a folder
    // elsewhere. The error code keeps cleanup from throwing.
    for (auto it = fs::recursive_directory_iterator(dir_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    chmod(dir_.c_str(), 0755);
    fs::remove_all(dir_, ec);
  }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> Names(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(sub.empty() ? dir_ : P(sub)))
      names.push_back(e.path().filename().string());
    // The order in which a folder is read is unspecified, so the names are sorted to compare with
    // fixed lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
};

// The new text is shorter than the old, so any old bytes left at the end would show.
TEST_F(OutputFileTest, TruncateEmptiesAnExistingFile) {
  Put(P("list.csv"), "old content that is longer than the new one");
  EXPECT_EQ(WriteWhole(P("list.csv"), "new\r\n", Mode::Truncate), "");
  EXPECT_EQ(Read(P("list.csv")), "new\r\n");
}

TEST_F(OutputFileTest, ReplaceLeavesTheOldFileUntilClosedAndNothingWhenAbandoned) {
  const std::string p = P("out.csv");
  Put(p, "old", 0640);
  // The old file still exists while its replacement is written, so the two cannot share an inode
  // number. A changed number after Close therefore proves that a new file took the name.
  const ino_t old_inode = Lstat(p).st_ino;
  {
    OutputFile f;
    ASSERT_TRUE(f.Open(p, Mode::Replace, nullptr));
    f.Write(std::string(3 << 20, 'h'));  // past the buffer: bytes on the disk already
    EXPECT_EQ(Read(p), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});  // nothing named meanwhile
  }  // destroyed without Close: an interrupted run
  EXPECT_EQ(Read(p), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});

  // The same size again, this time closed: the new file must take over the old one's mode 0640,
  // not get the default for new files.
  EXPECT_EQ(WriteWhole(p, std::string(3 << 20, 'x')), "");
  EXPECT_EQ(fs::file_size(p), 3u << 20);
  EXPECT_NE(Lstat(p).st_ino, old_inode);  // replaced, not overwritten
  EXPECT_EQ(Lstat(p).st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
}

TEST_F(OutputFileTest, ANewFileGetsTheUsualModeAndAppearsOnlyWhole) {
  // With a umask of 022 the usual 0666 becomes 0644. The umask belongs to the whole process, so it
  // is put back as soon as the file is closed.
  const mode_t mask = umask(022);
  OutputFile f;
  ASSERT_TRUE(f.Open(P("new.csv"), Mode::Replace, nullptr));
  f.Write("content");
  EXPECT_FALSE(fs::exists(P("new.csv")));
  f.Close();
  umask(mask);
  EXPECT_EQ(Read(P("new.csv")), "content");
  EXPECT_EQ(Lstat(P("new.csv")).st_mode & 07777, 0644u);
}

// The error text is the path exactly as the caller gave it, a trailing slash included, then the
// system's message. Both modes must word it alike for a missing folder.
TEST_F(OutputFileTest, CreationFailureSaysWhichFileAndWhy) {
  EXPECT_EQ(WriteWhole(P("missing/x.csv"), "x", Mode::Truncate),
            P("missing/x.csv") + ": No such file or directory");
  EXPECT_EQ(WriteWhole(P("missing/x.csv"), "x"), P("missing/x.csv") + ": No such file or directory");
  EXPECT_EQ(WriteWhole(dir_, "x"), dir_ + ": Is a directory");
  EXPECT_EQ(WriteWhole(dir_ + "/", "x", Mode::Truncate), dir_ + "/: Is a directory");
  // Two links that point at each other: following them has to end with an error rather than go on
  // forever.
  ASSERT_EQ(symlink("loop-b", P("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", P("loop-b").c_str()), 0);
  EXPECT_EQ(WriteWhole(P("loop-a"), "x"), P("loop-a") + ": Too many levels of symbolic links");
  // None of the failed attempts may leave a file behind; only the two links made here are there.
  EXPECT_EQ(Names(), (std::vector<std::string>{"loop-a", "loop-b"}));
}

// Every write to /dev/full fails with "no space left", which stands in for a full disk.
TEST_F(OutputFileTest, AFullDiskIsReportedWithTheFileNameAndTheDeviceStays) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this system";
  const struct stat before = Lstat("/dev/full");
  for (Mode mode : {Mode::Truncate, Mode::Replace}) {
    EXPECT_EQ(WriteWhole("/dev/full", std::string(2 << 20, 'x'), mode),
              "/dev/full: No space left on device");
    // The same inode and still a character device: even Replace must not put a regular file in the
    // device's place.
    const struct stat after = Lstat("/dev/full");
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

// A link, a dangling link and chains of links: the links stay, the file at the end is written.
struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // made in order: name -> target
  std::string written;                                     // the name given to the writer
  std::string target;                                      // the file that gets the content
  bool target_exists;
};
// GoogleTest finds this through the parameter's namespace and prints the case's name instead of
// the bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkTest : public OutputFileTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, TheLinksStayAndTheFileAtTheEndIsWritten) {
  for (Mode mode : {Mode::Replace, Mode::Truncate}) {
    SCOPED_TRACE(mode == Mode::Replace ? "replace" : "truncate");
    // The framework calls SetUp once for the test, but each mode needs the links and files in
    // their first state, so the folder is thrown away and made anew for each.
    TearDown();
    SetUp();
    // Made for every case, used or not, so that the count at the end is the same sum for all of
    // them.
    fs::create_directories(P("other/deeper"));
    const LinkCase& c = GetParam();
    if (c.target_exists) Put(P(c.target), "old");
    for (const auto& [name, target] : c.links)
      ASSERT_EQ(symlink(target.c_str(), P(name).c_str()), 0) << name;
    EXPECT_EQ(WriteWhole(P(c.written), "new", mode), "");
    EXPECT_EQ(Read(P(c.target)), "new");
    EXPECT_TRUE(S_ISREG(Lstat(P(c.target)).st_mode));
    // Links must survive with their target text unchanged. For the plain link the count below is 1
    // + 3 = 4: the link, real.csv, other and other/deeper.
    for (const auto& [name, target] : c.links) {
      EXPECT_TRUE(S_ISLNK(Lstat(P(name)).st_mode)) << name;
      EXPECT_EQ(fs::read_symlink(P(name)).string(), target) << name;
    }
    // Nothing else made: the links, the target and the two folders.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir_), fs::recursive_directory_iterator()),
              static_cast<long>(c.links.size()) + 3);
  }
}

// A relative target counts from the folder that holds the link, not from the first link or the
// working folder. Thus a leads to other/b, whose deeper/c.csv means other/deeper/c.csv, and
// ../../end.csv seen from other/deeper is end.csv at the top.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LinkTest,
    ::testing::Values(
        LinkCase{"Link", {{"link.csv", "real.csv"}}, "link.csv", "real.csv", true},
        LinkCase{"DanglingLink", {{"link.csv", "made.csv"}}, "link.csv", "made.csv", false},
        LinkCase{"ChainAcrossFolders",
                 {{"other/b", "deeper/c.csv"}, {"a", "other/b"}},
                 "a", "other/deeper/c.csv", true},
        LinkCase{"DanglingChainWithDotDot",
                 {{"other/deeper/up", "../../end.csv"}, {"start", "other/deeper/up"}},
                 "start", "end.csv", false}),
    [](const auto& info) { return std::string(info.param.name); });

// An absolute target stands alone and must not be appended to the folder of the link.
TEST_F(OutputFileTest, AnAbsoluteLinkIsFollowedToo) {
  Put(P("real.csv"), "old");
  ASSERT_EQ(symlink(P("real.csv").c_str(), P("abs").c_str()), 0);
  EXPECT_EQ(WriteWhole(P("abs"), "new"), "");
  EXPECT_EQ(Read(P("real.csv")), "new");
  EXPECT_TRUE(S_ISLNK(Lstat(P("abs")).st_mode));
}

TEST_F(OutputFileTest, AFifoIsWrittenThroughAndStaysAFifo) {
  // More than a pipe holds by default, so the writer has to block and go on as the reader drains
  // it; a short text would fit without that.
  const std::string content(3 << 20, 'f');
  for (Mode mode : {Mode::Replace, Mode::Truncate}) {
    const std::string fifo = P(mode == Mode::Replace ? "fifo-r" : "fifo-t");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The reader is there before the writer (the window's export does not wait for one), and
    // reads until it has everything or a while has passed.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string got;
    // Reading has to go on while WriteWhole runs in this thread, else the writer would wait
    // forever on a full pipe.
    std::thread read_all([&] {
      char buf[65536];
      // Before the writer opens, read gives 0, and with a writer but no data it gives -1; both
      // count as idle. Any data sets the count back, so the loop gives up only after about ten
      // seconds of silence.
      for (int idle = 0; got.size() < content.size() && idle < 10000;) {
        ssize_t n = read(reader, buf, sizeof buf);
        if (n > 0) {
          got.append(buf, static_cast<size_t>(n));
          idle = 0;
        } else {
          ++idle;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
    EXPECT_EQ(WriteWhole(fifo, content, mode), "");
    read_all.join();
    close(reader);
    EXPECT_EQ(got.size(), content.size());
    EXPECT_TRUE(got == content);
    EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo-r", "fifo-t"}));
}

TEST_F(OutputFileTest, TheWindowsWriteToAFifoWithoutReaderFailsAtOnce) {
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  // This is the text of ENXIO, which a non-blocking open for writing gives on a FIFO that nobody
  // reads.
  EXPECT_EQ(WriteWhole(P("fifo"), "x", Mode::Truncate), P("fifo") + ": No such device or address");
  EXPECT_TRUE(S_ISFIFO(Lstat(P("fifo")).st_mode));
}

TEST_F(OutputFileTest, ASpecialFileCanBeRefused) {
  ASSERT_EQ(mkfifo(P("KOVA.INI").c_str(), 0644), 0);
  OutputFile::Options refuse;
  // Without this option a FIFO is written through; with it the name must be a regular file.
  refuse.refuse_special = true;
  EXPECT_EQ(WriteWhole(P("KOVA.INI"), "x", Mode::Replace, refuse),
            P("KOVA.INI") + ": not a regular file");  // and does not wait for a reader
  EXPECT_TRUE(S_ISFIFO(Lstat(P("KOVA.INI")).st_mode));
}

TEST_F(OutputFileTest, ACharacterDeviceIsWrittenThroughNotReplaced) {
  // Root makes a null device of its own; others reach the system's through a link.
  std::string name = "null";
  if (RunsInUnprivilegedChild())
    ASSERT_EQ(mknod(P(name).c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << strerror(errno);
  else
    ASSERT_EQ(symlink("/dev/null", P(name).c_str()), 0);
  // canonical follows the link to /dev/null, so the same checks serve for the device made here and
  // for the system's.
  const struct stat before = Lstat(fs::canonical(P(name)).string());
  for (Mode mode : {Mode::Replace, Mode::Truncate}) {
    EXPECT_EQ(WriteWhole(P(name), std::string(2 << 20, 'n'), mode), "");
    const struct stat after = Lstat(fs::canonical(P(name)).string());
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{name});
}

TEST_F(OutputFileTest, ASocketIsNotReplaced) {
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = P("sock");
  // sun_path is a short fixed array and must also hold the closing NUL, so a long temporary folder
  // rules the test out.
  if (path.size() >= sizeof addr.sun_path) GTEST_SKIP() << "temporary folder path too long";
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (Mode mode : {Mode::Replace, Mode::Truncate}) {
    // A socket's name cannot be opened like a file, and the error is the same ENXIO in both modes;
    // the name must still be a socket afterwards.
    EXPECT_EQ(WriteWhole(path, "x", mode), path + ": No such device or address");
    EXPECT_TRUE(S_ISSOCK(Lstat(path).st_mode));
  }
  close(s);
}

// Renaming a new file over a.csv would leave b.csv with the old content and part the two names.
// The bytes therefore go into the existing file, which b.csv shows, and an unchanged inode with a
// link count of 2 confirms it.
TEST_F(OutputFileTest, AHardLinkedFileIsWrittenInPlaceAndWholeOnlyAtClose) {
  Put(P("a.csv"), "old content");
  ASSERT_EQ(link(P("a.csv").c_str(), P("b.csv").c_str()), 0);
  const ino_t inode = Lstat(P("a.csv")).st_ino;
  {
    OutputFile f;
    ASSERT_TRUE(f.Open(P("a.csv"), Mode::Replace, nullptr));
    f.Write(std::string(3 << 20, 'h'));
    EXPECT_EQ(Read(P("b.csv")), "old content");  // held until Close
  }  // abandoned
  EXPECT_EQ(Read(P("b.csv")), "old content");
  EXPECT_EQ(WriteWhole(P("a.csv"), "new"), "");
  EXPECT_EQ(Read(P("b.csv")), "new");
  EXPECT_EQ(Lstat(P("a.csv")).st_ino, inode);
  EXPECT_EQ(Lstat(P("a.csv")).st_nlink, 2u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.csv", "b.csv"}));
}

TEST_F(OutputFileTest, AHardLinkedFileTooBigForTheSizeLimitKeepsItsOldContent) {
  Put(P("a.csv"), "old content");
  ASSERT_EQ(link(P("a.csv").c_str(), P("b.csv").c_str()), 0);
  // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
  // EFBIG, which the writer can report.
  const sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit limit = old_limit;
  // 8192 bytes do not fit under 4096. Since this file is written in place, the failure has to come
  // before any old content is lost.
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string error = WriteWhole(P("a.csv"), std::string(8192, 'x'));
  // The limit holds for the whole process, so it is lifted before the checks, which may write
  // output of their own.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(error, P("a.csv") + ": File too large");
  EXPECT_EQ(Read(P("b.csv")), "old content");
}

TEST_F(OutputFileTest, AFileWithoutItsOwnersWriteBitIsReadOnlyForEveryone) {
  Put(P("ro.csv"), "old", 0444);
  // Root passes the system's permission checks whatever the mode says, so an attempt as root is
  // refused only if the writer looks at the owner's write bit itself.
  auto check = [&] {
    for (Mode mode : {Mode::Replace, Mode::Truncate})
      EXPECT_EQ(WriteWhole(P("ro.csv"), "new", mode), P("ro.csv") + ": Permission denied");
    EXPECT_EQ(Read(P("ro.csv")), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"ro.csv"});
  };
  check();  // as the suite's own user, root included
  RunUnprivileged(check, {dir_});
}

TEST_F(OutputFileTest, AFileTheUserMayNotWriteIsNotReplacedThroughItsFolder) {
  if (!RunsInUnprivilegedChild()) GTEST_SKIP() << "needs a file of another user: run as root";
  Put(P("theirs.csv"), "old", 0644);  // root's, in a folder the unprivileged user owns
  // The user now owns the folder and could rename a new file over theirs.csv, since a rename asks
  // for rights to the folder and not to the file. The writer must still refuse because the file
  // itself is not writable.
  ASSERT_EQ(chown(dir_.c_str(), getpwnam("nobody")->pw_uid, getpwnam("nobody")->pw_gid), 0);
  RunUnprivileged([&] {
    EXPECT_EQ(WriteWhole(P("theirs.csv"), "new"), P("theirs.csv") + ": Permission denied");
    EXPECT_EQ(Read(P("theirs.csv")), "old");
  });
}

TEST_F(OutputFileTest, ModeAndOwnerAreKept) {
  // The mode includes the set-user-ID bit, which is easily lost when a file is copied or given to
  // another owner.
  Put(P("x.csv"), "old", 04750);
  if (RunsInUnprivilegedChild()) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(P("x.csv").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(P("x.csv").c_str(), 04750), 0);  // chown drops set-ID bits
  }
  const struct stat before = Lstat(P("x.csv"));
  EXPECT_EQ(WriteWhole(P("x.csv"), "new"), "");
  const struct stat after = Lstat(P("x.csv"));
  // A different inode, so the owner and mode compared below were carried over to a new file and
  // did not simply stay in place.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, 04750u);
}

// An unprivileged user cannot give the new file to root, so it becomes the user's own. A set-ID
// bit kept there would run the file under another identity than before, so 06770 must come out as
// 0770.
TEST_F(OutputFileTest, SetIdBitsAreDroppedWhereTheOwnerCannotBeKept) {
  if (!RunsInUnprivilegedChild()) GTEST_SKIP() << "needs a file of another user: run as root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // Root's file, writable by the group of the unprivileged user, in that user's folder.
  Put(P("shared.csv"), "old", 0770);
  ASSERT_EQ(chown(P("shared.csv").c_str(), 0, nobody->pw_gid), 0);
  // Set after chown, which clears set-ID bits.
  ASSERT_EQ(chmod(P("shared.csv").c_str(), 06770), 0);
  ASSERT_EQ(chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  RunUnprivileged([&] {
    EXPECT_EQ(WriteWhole(P("shared.csv"), "new"), "");
    const struct stat after = Lstat(P("shared.csv"));
    EXPECT_EQ(after.st_uid, geteuid());
    EXPECT_EQ(after.st_mode & 07777, 0770u);
    EXPECT_EQ(Read(P("shared.csv")), "new");
  });
}

TEST_F(OutputFileTest, AWritableFileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
  ASSERT_EQ(mkdir(P("closed").c_str(), 0755), 0);
  Put(P("closed/mine.csv"), "old content");
  RunUnprivileged([&] {
    // With 0555 no entry can be added or renamed in the folder, so neither a temporary file nor a
    // rename is possible. The existing file can still be opened and written; other.csv would need
    // a new entry and fails.
    ASSERT_EQ(chmod(P("closed").c_str(), 0555), 0);
    const ino_t inode = Lstat(P("closed/mine.csv")).st_ino;
    EXPECT_EQ(WriteWhole(P("closed/mine.csv"), "new"), "");
    EXPECT_EQ(Read(P("closed/mine.csv")), "new");
    EXPECT_EQ(Lstat(P("closed/mine.csv")).st_ino, inode);
    EXPECT_EQ(WriteWhole(P("closed/other.csv"), "x"), P("closed/other.csv") + ": Permission denied");
    EXPECT_EQ(Names("closed"), std::vector<std::string>{"mine.csv"});
  }, {dir_});
}

TEST_F(OutputFileTest, AFileOfAnotherUserInAStickyFolderIsWrittenInPlace) {
  if (!RunsInUnprivilegedChild()) GTEST_SKIP() << "making another user's file needs root";
  // As in /tmp: a folder of root's that everyone may write, with the sticky bit, and in it a
  // file of a third user that everyone may write. Only its owner, the folder's and root may
  // rename over it.
  ASSERT_EQ(mkdir(P("sticky").c_str(), 0755), 0);
  // mkdir's mode passes through the umask, so the sticky bit and the write bits for everyone are
  // set separately.
  ASSERT_EQ(chmod(P("sticky").c_str(), 01777), 0);
  Put(P("sticky/theirs.csv"), "old content", 0666);
  // An owner who is neither root nor the unprivileged user, so neither exception of the sticky bit
  // lets the rename through.
  ASSERT_EQ(chown(P("sticky/theirs.csv").c_str(), 12345, 12345), 0);
  const ino_t theirs = Lstat(P("sticky/theirs.csv")).st_ino;
  RunUnprivileged([&] {
    EXPECT_EQ(WriteWhole(P("sticky/theirs.csv"), "new"), "");
    EXPECT_EQ(Read(P("sticky/theirs.csv")), "new");
    const struct stat after = Lstat(P("sticky/theirs.csv"));
    // The same inode and owner: the content was changed, not the file.
    EXPECT_EQ(after.st_ino, theirs);
    EXPECT_EQ(after.st_uid, 12345u);
    // The user's own file there is replaced as anywhere else: a new file takes the name.
    Put(P("sticky/mine.csv"), "old");
    const ino_t mine = Lstat(P("sticky/mine.csv")).st_ino;
    EXPECT_EQ(WriteWhole(P("sticky/mine.csv"), "new"), "");
    EXPECT_EQ(Read(P("sticky/mine.csv")), "new");
    EXPECT_NE(Lstat(P("sticky/mine.csv")).st_ino, mine);
    EXPECT_EQ(Names("sticky"), (std::vector<std::string>{"mine.csv", "theirs.csv"}));
  });
}

TEST_F(OutputFileTest, TheProgramsOwnDescriptorsAreWrittenThrough) {
  // A pipe, as `-o /dev/stdout | …` gives it: its name's link text is "pipe:[N]", no path.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_EQ(WriteWhole("/dev/fd/" + std::to_string(pipe_ends[1]), "through the pipe"), "");
  // With the write end closed, read returns 0 if nothing was written, where it would otherwise
  // wait forever.
  close(pipe_ends[1]);
  char got[64] = {};
  // "through the pipe" is 16 bytes; the last byte of the zeroed buffer is left alone so that it
  // ends the string.
  EXPECT_EQ(read(pipe_ends[0], got, sizeof got - 1), 16);
  EXPECT_STREQ(got, "through the pipe");
  close(pipe_ends[0]);

  // A file opened for appending, as `>>` opens it: the old content stays, the file too.
  Put(P("log.csv"), "before\n");
  const ino_t inode = Lstat(P("log.csv")).st_ino;
  const int appending = open(P("log.csv").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appending, 0);
  // The same descriptor is named in two ways, one after the other. The second write can only
  // succeed if the first left the program's descriptor open.
  EXPECT_EQ(WriteWhole("/proc/self/fd/" + std::to_string(appending), "after\n"), "");
  EXPECT_EQ(WriteWhole("/dev/fd/" + std::to_string(appending), "again\n"), "");
  EXPECT_EQ(Read(P("log.csv")), "before\nafter\nagain\n");
  EXPECT_EQ(Lstat(P("log.csv")).st_ino, inode);
  EXPECT_EQ(Names(), std::vector<std::string>{"log.csv"});

  // One that may not be written, and one where a regular file is required, are refused.
  const int reading = open(P("log.csv").c_str(), O_RDONLY);
  ASSERT_GE(reading, 0);
  const std::string read_only = "/dev/fd/" + std::to_string(reading);
  // The error is the one for writing to a descriptor opened for reading, although the file's mode
  // would allow writing.
  EXPECT_EQ(WriteWhole(read_only, "x"), read_only + ": Bad file descriptor");
  OutputFile::Options regular_only;
  // Here even a descriptor of a regular file is refused: the name stands for a descriptor, not for
  // a file in a folder.
  regular_only.refuse_special = true;
  const std::string own = "/dev/fd/" + std::to_string(appending);
  EXPECT_EQ(WriteWhole(own, "x", Mode::Replace, regular_only), own + ": not a regular file");
  EXPECT_EQ(Read(P("log.csv")), "before\nafter\nagain\n");
  close(reading);
  close(appending);
}

// What may take the output's name while the list is made: it must stay as it is.
struct Usurper {
  // make is called with the output's path once the old file is gone; type is the file type that
  // must still be found there after the failed Close.
  const char* name;
  std::function<void(const std::string&)> make;
  mode_t type;
};

void PrintTo(const Usurper& u, std::ostream* os) { *os << u.name; }

class UsurpedNameTest : public OutputFileTest, public ::testing::WithParamInterface<Usurper> {};

TEST_P(UsurpedNameTest, IsNotRenamedOverAndTheCloseFails) {
  Put(P("list.csv"), "old");
  Put(P("elsewhere.csv"), "someone's");
  // A temporary file with a name and one without may reach their final name by different steps, so
  // both have to notice the newcomer.
  for (bool unnamed : {true, false}) {
    OutputFile f;
    OutputFile::Options options;
    options.unnamed_temporary = unnamed;
    std::string error;
    ASSERT_TRUE(f.Open(P("list.csv"), Mode::Replace, options, &error)) << error;
    f.Write("new");
    // The name was a regular file when Open looked at it and is something else by the time of
    // Close, so a check made only in Open would miss the change.
    ASSERT_EQ(unlink(P("list.csv").c_str()), 0);
    GetParam().make(P("list.csv"));
    try {
      f.Close();
      ADD_FAILURE() << "closed without a word";
    } catch (const FileWriteError& e) {
      EXPECT_EQ(std::string(e.what()), P("list.csv") + ": no longer a regular file; left as it is");
    }
    // The newcomer keeps its type, the link's target keeps its text, and no temporary file remains
    // although the writer object still exists: a failed Close cleans up by itself.
    EXPECT_EQ(Lstat(P("list.csv")).st_mode & S_IFMT, GetParam().type);
    EXPECT_EQ(Read(P("elsewhere.csv")), "someone's");
    EXPECT_EQ(Names(), (std::vector<std::string>{"elsewhere.csv", "list.csv"}));
    std::error_code ec;
    // Clears the newcomer, a folder included, and puts a regular file back for the second round.
    fs::remove_all(P("list.csv"), ec);
    Put(P("list.csv"), "old");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UsurpedNameTest,
    ::testing::Values(
        Usurper{"Link", [](const std::string& p) { fs::create_symlink("elsewhere.csv", p); },
                S_IFLNK},
        Usurper{"Fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
                S_IFIFO},
        Usurper{"Folder", [](const std::string& p) { fs::create_directory(p); }, S_IFDIR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputFileTest, NamesOfUpTo255BytesWork) {
  // 255 bytes is the usual limit for one name, so a temporary name formed by adding to the
  // output's name would be too long. The named variant below would run into that.
  const std::string longest(255, 'n');
  for (Mode mode : {Mode::Replace, Mode::Truncate}) {
    EXPECT_EQ(WriteWhole(P(longest), "first"), "");
    EXPECT_EQ(WriteWhole(P(longest), "second", mode), "");  // replacing one too
    EXPECT_EQ(Read(P(longest)), "second");
    OutputFile::Options named;
    named.unnamed_temporary = false;
    EXPECT_EQ(WriteWhole(P(longest), "third", Mode::Replace, named), "");
    EXPECT_EQ(Read(P(longest)), "third");
  }
  EXPECT_EQ(Names(), std::vector<std::string>{longest});
  // One byte more and the name itself is refused.
  EXPECT_EQ(WriteWhole(P(longest + "n"), "x"), P(longest + "n") + ": File name too long");
}

TEST_F(OutputFileTest, ItKnowsItsOwnEntriesInTheFolder) {
  Put(P("old.csv"), "old");
  Put(P("other.csv"), "other");
  for (bool unnamed : {true, false}) {
    OutputFile::Options options;
    options.unnamed_temporary = unnamed;
    OutputFile f;
    ASSERT_TRUE(f.Open(P("old.csv"), Mode::Replace, options, nullptr));
    std::vector<std::string> own;
    // The folder is listed while the output is open, so a temporary file with a name is among the
    // entries and must be recognized as the writer's own.
    for (const std::string& name : Names())
      if (f.IsThisOutput(dir_, name)) own.push_back(name);
    // The old file, and the temporary file when it has a name.
    EXPECT_EQ(own.size(), unnamed ? 1u : 2u);
    EXPECT_TRUE(f.IsThisOutput(dir_, "old.csv"));
    EXPECT_FALSE(f.IsThisOutput(dir_, "other.csv"));
    // Gives the output up without touching old.csv, which the next round opens again.
    f.Abandon();
  }
  OutputFile f;
  ASSERT_TRUE(f.Open(P("new.csv"), Mode::Truncate, nullptr));
  // A slash at the end of the folder must not spoil the comparison.
  EXPECT_TRUE(f.IsThisOutput(dir_ + "/", "new.csv"));
}

// A child that writes, then ends by `sig` (raised, or sent by the parent for SIGKILL): what is
// left in the folder.
class EndedWriterTest : public OutputFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndedWriterTest, TheNamedTemporaryFileIsRemoved) {
  const int sig = GetParam();
  Put(P("out.csv"), "old");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child leaves only by a signal or _exit, so the test framework's own exit work does not run
  // a second time in the copy. The codes 10 to 13 tell the parent how far it came.
  if (pid == 0) {
    OutputFile::Options named;
    named.unnamed_temporary = false;
    OutputFile f;
    if (!f.Open(P("out.csv"), Mode::Replace, named, nullptr)) _exit(10);
    // This signal comes from the kernel in the middle of a write: 3 MiB against a limit of 1 MiB.
    // Only the soft limit is lowered, and the hard one keeps the value just read.
    if (sig == SIGXFSZ) {
      struct rlimit limit{1 << 20, RLIM_INFINITY};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = 1 << 20;
      setrlimit(RLIMIT_FSIZE, &limit);
      f.Write(std::string(3 << 20, 'x'));  // the flush passes the limit
      _exit(11);
    }
    f.Write(std::string(3 << 20, 'x'));
    // Two entries prove that the temporary file has a name at this moment; otherwise the test
    // would pass with nothing to remove.
    if (std::distance(fs::directory_iterator(dir_), fs::directory_iterator()) != 2) _exit(12);
    raise(sig);
    _exit(13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Cleaning up must not swallow the signal: the parent has to see the process ended by that very
  // signal, not by an ordinary exit.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), sig);
  EXPECT_EQ(Read(P("out.csv")), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedWriterTest,
                         ::testing::Values(SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGXFSZ),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// SIGKILL cannot be handled, so no code of the program can tidy up. A file without a name is freed
// by the kernel once its last descriptor is gone.
TEST_F(OutputFileTest, AKilledWriterLeavesNothingBehindWithAnUnnamedTemporaryFile) {
  Put(P("out.csv"), "old");
  // The child reports through this pipe that its bytes are written, so the kill cannot come before
  // there is something to leave behind.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    OutputFile f;
    if (!f.Open(P("out.csv"), Mode::Replace, nullptr)) _exit(10);
    f.Write(std::string(3 << 20, 'x'));  // on the disk, with no name
    (void)!write(ready[1], "w", 1);
    pause();
    _exit(11);
  }
  // Without this the parent would hold a write end itself, and the read below would hang if the
  // child ended early instead of returning 0.
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Read(P("out.csv")), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
}

TEST_F(OutputFileTest, AHandlerOfTheProgramsOwnIsCalledInsteadAndTheFileLeftToIt) {
  Put(P("out.csv"), "old");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    static volatile sig_atomic_t seen = 0;
    // Installed before Open, so the writer finds a handler already in place. The lambda captures
    // nothing, as signal needs a plain function pointer, and that is why the flag is static.
    signal(SIGTERM, [](int) { seen = 1; });
    OutputFile::Options named;
    named.unnamed_temporary = false;
    OutputFile f;
    if (!f.Open(P("out.csv"), Mode::Replace, named, nullptr)) _exit(10);
    f.Write("new");
    raise(SIGTERM);
    // raise returns only after the handler has run, so the flag can be tested at once.
    if (!seen) _exit(11);
    // Still there for the program to finish or abandon.
    if (std::distance(fs::directory_iterator(dir_), fs::directory_iterator()) != 2) _exit(12);
    // The output must still be usable after the signal: this Close puts the new content under the
    // name and leaves no second entry.
    f.Close();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read(P("out.csv")), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
}

}  // namespace
}  // namespace kova
