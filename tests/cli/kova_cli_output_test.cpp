// kova-cli's -o against each kind of name (links, FIFOs, devices, sockets, hard links, read-only
// files, files of other users, folders that may not be written, long names, the surveyed folder
// itself), and what a signal or a file size limit in the middle of the writing leaves behind.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_test_support.h"
#include "tests/common/file_locks.h"
#include "tests/common/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// kova-cli where the unprivileged user can run it: made in SetUp, before privileges are dropped.
const std::string& KovaCli() {
  static const std::string path = kova::test::ProgramForUnprivileged(KOVA_CLI_PATH);
  return path;
}

using kova::test::HeldFileLock;
using kova::test::RunsInUnprivilegedChild;
using kova::test::WaitUntilBlockedOnLock;
using kova::test::RunUnprivileged;

using kova::cli_test::ReadFile;

void Put(const fs::path& p, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  chmod(p.c_str(), mode);
}

struct stat Lstat(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Result {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  bool signalled = false;
  std::string err;
};

// Starts kova-cli with `args`, standard output and error into files of `scratch`, and a file
// size limit when `file_limit` is not 0 (ulimit -f).
pid_t Start(const std::vector<std::string>& args, const fs::path& scratch, rlim_t file_limit = 0) {
  std::vector<std::string> owned{KovaCli()};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = (scratch / "stdout").string(), err = (scratch / "stderr").string();
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    if (file_limit) {
      struct rlimit limit;
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = file_limit;
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(owned[0].c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

Result Wait(pid_t pid, const fs::path& scratch) {
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  Result r;
  r.signalled = WIFSIGNALED(st);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.err = ReadFile(scratch / "stderr");
  return r;
}

class KovaCliOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    KovaCli();
    std::string pattern = (kova::test::TempFolderForUnprivileged() / "kova-cli-out-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    chmod(root_.c_str(), 0755);
    fs::create_directories(root_ / "tree/sub");
    fs::create_directories(root_ / "out");
    fs::create_directories(root_ / "config");
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("TZ", "Asia/Tokyo", 1);
    Put(root_ / "tree/a.txt", "aaa");
    Put(root_ / "tree/sub/b.txt", "b");
  }
  void TearDown() override {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    fs::remove_all(root_, ec);
  }
  Result Run(const std::vector<std::string>& args, rlim_t file_limit = 0) {
    return Wait(Start(args, root_, file_limit), root_);
  }
  Result RunTo(const fs::path& output) {
    return Run({"-q", "-o", output.string(), (root_ / "tree").string()});
  }
  // What kova-cli writes for the fixture's tree: two lines, each naming its file.
  static bool IsTheList(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n') == 2 &&
           text.find(",a.txt,3,") != std::string::npos && text.find(",b.txt,1,") != std::string::npos;
  }
  fs::path O(const std::string& name) const { return root_ / "out" / name; }
  fs::path root_;
};

TEST_F(KovaCliOutput, LinksStayAndTheFileAtTheEndOfTheChainIsWritten) {
  fs::create_directories(O("elsewhere"));
  Put(O("elsewhere/real.csv"), "old");
  fs::create_symlink("elsewhere/real.csv", O("link.csv"));
  fs::create_symlink("missing.csv", O("dangling.csv"));
  fs::create_symlink("../link.csv", O("elsewhere/hop"));
  fs::create_symlink("elsewhere/hop", O("chain.csv"));

  for (const char* name : {"link.csv", "chain.csv"}) {
    Put(O("elsewhere/real.csv"), "old");
    Result r = RunTo(O(name));
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_TRUE(IsTheList(ReadFile(O("elsewhere/real.csv")))) << name;
  }
  EXPECT_EQ(RunTo(O("dangling.csv")).status, 0);
  EXPECT_TRUE(IsTheList(ReadFile(O("missing.csv"))));
  for (const char* name : {"link.csv", "dangling.csv", "chain.csv", "elsewhere/hop"})
    EXPECT_TRUE(fs::is_symlink(O(name))) << name;
  EXPECT_EQ(Names(root_ / "out"),
            (std::vector<std::string>{"chain.csv", "dangling.csv", "elsewhere", "link.csv", "missing.csv"}));
  EXPECT_EQ(Names(O("elsewhere")), (std::vector<std::string>{"hop", "real.csv"}));
}

TEST_F(KovaCliOutput, AFifoGetsTheListAndStaysAFifo) {
  ASSERT_EQ(mkfifo(O("fifo").c_str(), 0644), 0);
  std::string got;
  std::thread reader([&] { got = ReadFile(O("fifo")); });  // opens when kova-cli does
  Result r = RunTo(O("fifo"));
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(IsTheList(got)) << got;
  EXPECT_TRUE(S_ISFIFO(Lstat(O("fifo")).st_mode));
  EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"fifo"});
}

// Waits until process `pid` sleeps in system call `call` (its main thread). False after a
// minute, or when the process ended first.
bool SleepsInCall(pid_t pid, long call_number) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string in_openat = std::to_string(call_number) + " ";
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < until;) {
    const std::string call = ReadFile(proc + "/syscall");
    const std::string stat = ReadFile(proc + "/stat");
    const size_t after_name = stat.rfind(") ");
    if (call.empty() || after_name == std::string::npos) return false;  // ended
    if (call.rfind(in_openat, 0) == 0 && stat[after_name + 2] == 'S') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Waits until process `pid` waits in the open of a FIFO (for its reader).
bool WaitsInOpen(pid_t pid) { return SleepsInCall(pid, SYS_openat); }

// Whether process `pid` ends within a minute; killed when it does not, so a case that finds it
// stuck goes on. The process stays to be waited for.
bool EndsOrIsKilled(pid_t pid) {
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < until;) {
    siginfo_t info{};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  return false;
}

TEST_F(KovaCliOutput, AnInterruptWhileAFifoWaitsForItsReaderIsAnInterrupt) {
  ASSERT_EQ(mkfifo(O("fifo").c_str(), 0644), 0);
  pid_t pid = Start({"-q", "-o", O("fifo").string(), (root_ / "tree").string()}, root_);
  ASSERT_TRUE(WaitsInOpen(pid));
  kill(pid, SIGINT);
  Result r = Wait(pid, root_);
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(S_ISFIFO(Lstat(O("fifo")).st_mode));
}

TEST_F(KovaCliOutput, AnInterruptIgnoredFromTheStartStaysIgnored) {
  // As a shell starts a script's background job: Ctrl-C at the terminal is not for it.
  ASSERT_EQ(mkfifo(O("fifo").c_str(), 0644), 0);
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &before);
  pid_t pid = Start({"-q", "-o", O("fifo").string(), (root_ / "tree").string()}, root_);
  sigaction(SIGINT, &before, nullptr);
  ASSERT_TRUE(WaitsInOpen(pid));
  kill(pid, SIGINT);  // an ignored signal is dropped as it is sent
  // Opened without waiting for a writer, so that a run that ended at the signal ends the read
  // (with nothing) instead of leaving it waiting; a run still in its open counts as a writer.
  const int fifo = open(O("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  fcntl(fifo, F_SETFL, 0);
  std::string got;
  char chunk[4096];
  for (ssize_t n; (n = read(fifo, chunk, sizeof chunk)) > 0;) got.append(chunk, n);
  close(fifo);
  Result r = Wait(pid, root_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(IsTheList(got)) << got;
}

TEST_F(KovaCliOutput, ACharacterDeviceIsWrittenThroughAndStays) {
  // Root makes a null device of its own (as root the old writer replaced such entries with
  // files); others reach the system's through a link.
  if (RunsInUnprivilegedChild())
    ASSERT_EQ(mknod(O("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  else
    fs::create_symlink("/dev/null", O("null"));
  const fs::path device = fs::canonical(O("null"));
  const struct stat before = Lstat(device);
  Result r = RunTo(O("null"));
  EXPECT_EQ(r.status, 0) << r.err;
  const struct stat after = Lstat(device);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"null"});
  if (access("/dev/full", W_OK) == 0) {
    Result full = RunTo("/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("/dev/full: No space left on device"), std::string::npos) << full.err;
    EXPECT_TRUE(S_ISCHR(Lstat("/dev/full").st_mode));
  }
}

TEST_F(KovaCliOutput, ASocketIsRefusedAndStays) {
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = O("sock").string();
  if (path.size() >= sizeof addr.sun_path) GTEST_SKIP() << "temporary folder path too long";
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  Result r = RunTo(O("sock"));
  close(s);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(path + ": No such device or address"), std::string::npos) << r.err;
  EXPECT_TRUE(S_ISSOCK(Lstat(O("sock")).st_mode));
}

TEST_F(KovaCliOutput, AHardLinkedFileIsWrittenInPlaceForEveryName) {
  Put(O("one.csv"), "old");
  fs::create_hard_link(O("one.csv"), O("two.csv"));
  const ino_t inode = Lstat(O("one.csv")).st_ino;
  EXPECT_EQ(RunTo(O("one.csv")).status, 0);
  EXPECT_TRUE(IsTheList(ReadFile(O("two.csv"))));
  EXPECT_EQ(Lstat(O("one.csv")).st_ino, inode);
  EXPECT_EQ(Names(root_ / "out"), (std::vector<std::string>{"one.csv", "two.csv"}));
}

// A run writing the hard-linked out/one.csv (holding `content`) through its other name while
// `other` holds the file's lock, as a run of kova-cli held just before its truncate would: the
// run, once seen waiting for the lock, or -1 (with a failure) when it did not wait.
pid_t StartBehindHeldLock(const fs::path& root, const std::string& content,
                          std::unique_ptr<HeldFileLock>& other) {
  Put(root / "out/one.csv", content);
  fs::create_hard_link(root / "out/one.csv", root / "out/two.csv");
  other = std::make_unique<HeldFileLock>((root / "out/one.csv").string());
  EXPECT_TRUE(other->held());
  const pid_t run = Start({"-q", "-o", (root / "out/two.csv").string(), (root / "tree").string()}, root);
  int status = 0;
  if (WaitUntilBlockedOnLock(run, (root / "out/one.csv").string(), &status)) return run;
  ADD_FAILURE() << "kova-cli did not wait for the lock (status " << status << ")";
  return -1;
}

// The run waits, writes nothing meanwhile, and then leaves its whole list.
TEST_F(KovaCliOutput, ASecondWriterOfAHardLinkedFileWaitsAndLeavesOneWholeList) {
  std::unique_ptr<HeldFileLock> other;
  const pid_t run = StartBehindHeldLock(root_, "the list of another run\n", other);
  ASSERT_GT(run, 0);
  EXPECT_EQ(ReadFile(O("one.csv")), "the list of another run\n");
  const std::string shorter = "a\n";  // the other run's list, written whole in place
  ASSERT_EQ(pwrite(other->fd(), shorter.data(), shorter.size(), 0), 2);
  ASSERT_EQ(ftruncate(other->fd(), 2), 0);
  other->Release();
  Result r = Wait(run, root_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(IsTheList(ReadFile(O("one.csv")))) << ReadFile(O("one.csv"));
}

// Ctrl-C while the run waits for the lock: it ends as interrupted and the file stays as it was.
TEST_F(KovaCliOutput, AnInterruptWhileWaitingForTheLockLeavesTheFileAsItWas) {
  std::unique_ptr<HeldFileLock> other;
  const pid_t run = StartBehindHeldLock(root_, "old", other);
  ASSERT_GT(run, 0);
  kill(run, SIGINT);
  Result r = Wait(run, root_);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(O("one.csv")), "old");
  EXPECT_EQ(Names(root_ / "out"), (std::vector<std::string>{"one.csv", "two.csv"}));
}

TEST_F(KovaCliOutput, AReadOnlyFileIsRefusedForEveryUserAndKept) {
  Put(O("ro.csv"), "old", 0444);
  auto check = [&] {
    Result r = RunTo(O("ro.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kova-cli: cannot write " + O("ro.csv").string() + ": Permission denied\n");
    EXPECT_EQ(ReadFile(O("ro.csv")), "old");
    EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"ro.csv"});
  };
  check();  // as the suite's user: root in CI
  RunUnprivileged(check, {root_.string()});
}

TEST_F(KovaCliOutput, ASetUserIdFileOfAnotherOwnerKeepsItsOwnerAsRootWritesIt) {
  if (!RunsInUnprivilegedChild()) GTEST_SKIP() << "needs a file of another user: run as root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  Put(O("tool"), "old", 0750);
  ASSERT_EQ(chown(O("tool").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(chmod(O("tool").c_str(), 04750), 0);
  EXPECT_EQ(RunTo(O("tool")).status, 0);
  const struct stat after = Lstat(O("tool"));
  EXPECT_EQ(after.st_uid, nobody->pw_uid);  // not a root-owned set-user-ID file
  EXPECT_EQ(after.st_gid, nobody->pw_gid);
  EXPECT_EQ(after.st_mode & 07777, 04750u);
  EXPECT_TRUE(IsTheList(ReadFile(O("tool"))));
}

TEST_F(KovaCliOutput, AWritableFileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
  Put(O("mine.csv"), "old");
  RunUnprivileged([&] {
    ASSERT_EQ(chmod(O("").c_str(), 0555), 0);
    EXPECT_EQ(RunTo(O("mine.csv")).status, 0);
    EXPECT_TRUE(IsTheList(ReadFile(O("mine.csv"))));
    Result r = RunTo(O("new.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(O("new.csv").string() + ": Permission denied"), std::string::npos);
    EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"mine.csv"});
  }, {root_.string()});
}

TEST_F(KovaCliOutput, ANameOf255BytesWorks) {
  const std::string longest(255, 'x');
  Put(O(longest), "old");
  EXPECT_EQ(RunTo(O(longest)).status, 0);
  EXPECT_TRUE(IsTheList(ReadFile(O(longest))));
  EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{longest});
}

TEST_F(KovaCliOutput, AnOutputInsideTheSurveyedFolderIsNotARow) {
  for (const char* name : {"list.csv", "sub/list.csv"}) {
    fs::remove(root_ / "tree/list.csv");  // the last case's output is a file like any other
    fs::remove(root_ / "tree/sub/list.csv");
    EXPECT_EQ(RunTo(root_ / "tree" / name).status, 0);  // new
    EXPECT_TRUE(IsTheList(ReadFile(root_ / "tree" / name))) << name;
    EXPECT_EQ(RunTo(root_ / "tree" / name).status, 0);  // replacing the last one
    EXPECT_TRUE(IsTheList(ReadFile(root_ / "tree" / name))) << name;
  }
  // Written in place too: a hard link (its other name is a file like any other).
  fs::remove(root_ / "tree/list.csv");
  fs::remove(root_ / "tree/sub/list.csv");
  Put(root_ / "tree/inplace.csv", "old");
  fs::create_hard_link(root_ / "tree/inplace.csv", O("other-name.csv"));
  EXPECT_EQ(RunTo(root_ / "tree/inplace.csv").status, 0);
  EXPECT_TRUE(IsTheList(ReadFile(root_ / "tree/inplace.csv")));

  // Nor is it counted: the tree holds a.txt, sub/b.txt and the output.
  for (const char* name : {"inplace.csv", "sub/count.txt"}) {
    Put(root_ / "tree" / name, "old");
    const std::string out = (root_ / "tree" / name).string();
    Result r = Run({"-q", "--count", "-o", out, (root_ / "tree").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out), "2\n") << name;
    fs::remove(out);
  }
}

// A tree whose list takes a while to write (about 8 MB), made once for the cases that interrupt
// the writing.
class KovaCliInterrupted : public KovaCliOutput {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "kova-cli-big-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    big_ = pattern;
    const std::string long_name(200, 'n');
    for (int d = 0; d < 40; ++d) {
      fs::path folder = big_ / ("folder-" + std::to_string(d));
      fs::create_directories(folder);
      for (int f = 0; f < 1000; ++f)
        std::ofstream(folder / (long_name + std::to_string(f)));
    }
  }
  static void TearDownTestSuite() { fs::remove_all(big_); }

  // Starts kova-cli on the big tree writing `out`, and returns once it is writing: its
  // unnamed new file already holds bytes.
  pid_t StartWriting(const fs::path& out) {
    return StartSeenWriting({"-q", "-o", out.string(), big_.string()}, out.parent_path());
  }
  // Starts kova-cli with `args` and returns once it writes an unnamed file in `folder`.
  pid_t StartSeenWriting(const std::vector<std::string>& args, const fs::path& watched) {
    pid_t pid = Start(args, root_);
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const std::string folder = watched.string() + "/";
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until;) {
      if (DIR* d = opendir(fds.c_str())) {
        bool writing = false;
        while (dirent* e = readdir(d)) {
          const std::string fd = fds + "/" + e->d_name;
          char link[4096];
          ssize_t n = readlink(fd.c_str(), link, sizeof link - 1);
          if (n <= 0) continue;
          link[n] = '\0';
          struct stat st;
          if (std::string(link).rfind(folder, 0) == 0 && stat(fd.c_str(), &st) == 0 &&
              S_ISREG(st.st_mode) && st.st_size > 0 && st.st_nlink == 0)
            writing = true;
        }
        closedir(d);
        if (writing) return pid;
      }
      int st;
      if (waitpid(pid, &st, WNOHANG) == pid) {
        ADD_FAILURE() << "kova-cli ended before it was seen writing";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ADD_FAILURE() << "kova-cli was not seen writing";
    kill(pid, SIGKILL);
    return -1;
  }
  static fs::path big_;
};
fs::path KovaCliInterrupted::big_;

TEST_F(KovaCliInterrupted, InterruptLeavesNoHalfWrittenOutput) {
  Result r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Put(O("big.csv"), "old");
    pid_t pid = StartWriting(O("big.csv"));
    ASSERT_GT(pid, 0);
    kill(pid, SIGINT);  // as Ctrl-C does: the handler is in place by now
    r = Wait(pid, root_);
    // Only a run that finished its megabytes before the signal came may end in 0: try again.
    if (r.status != 0) break;
  }
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(O("big.csv")), "old");
  EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"big.csv"});
}

// A reader that never reads: the list's write waits for room in the FIFO, and would for ever.
// SIGINT and SIGTERM end the run all the same, as interrupts.
TEST_F(KovaCliInterrupted, AnInterruptEndsARunWhoseWriteWaitsForEver) {
  for (const int sig : {SIGINT, SIGTERM}) {
    fs::remove(O("fifo"));
    ASSERT_EQ(mkfifo(O("fifo").c_str(), 0644), 0);
    const int reader = open(O("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    pid_t pid = Start({"-q", "-o", O("fifo").string(), big_.string()}, root_);
    ASSERT_TRUE(SleepsInCall(pid, SYS_write));
    kill(pid, sig);
    EXPECT_TRUE(EndsOrIsKilled(pid)) << sigabbrev_np(sig) << " left it waiting";
    Result r = Wait(pid, root_);
    close(reader);
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

// The signals that end it (SIGTERM by its handler, as an interrupt; the others by their default
// action), SIGKILL included.
struct SignalCase {
  int signal;
  int status;  // what the shell would see
};

class KovaCliSignalled : public KovaCliInterrupted,
                         public ::testing::WithParamInterface<SignalCase> {};

TEST_P(KovaCliSignalled, LeavesTheOldFileWholeAndNothingBeside) {
  const SignalCase c = GetParam();
  Result r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Put(O("big.csv"), "old");
    pid_t pid = StartWriting(O("big.csv"));
    ASSERT_GT(pid, 0);
    kill(pid, c.signal);
    r = Wait(pid, root_);
    // Only a run that finished its megabytes before the signal came may end in 0: try again.
    if (r.status != 0) break;
  }
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(ReadFile(O("big.csv")), "old");
  EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"big.csv"});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, KovaCliSignalled,
    ::testing::Values(SignalCase{SIGTERM, 143},
                      SignalCase{SIGHUP, 128 + SIGHUP}, SignalCase{SIGQUIT, 128 + SIGQUIT},
                      SignalCase{SIGPIPE, 128 + SIGPIPE}, SignalCase{SIGKILL, 128 + SIGKILL}),
    [](const auto& info) { return std::string(sigabbrev_np(info.param.signal)); });

// A workbook is built in temporary files below TMPDIR before the output is written: an interrupt
// or a kill while they grow leaves the old file whole and nothing in TMPDIR.
TEST_F(KovaCliInterrupted, AWorkbookStoppedWhileItIsBuiltLeavesNothingBehind) {
  const fs::path tmp = root_ / "tmp";
  fs::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  for (const SignalCase c : {SignalCase{SIGINT, 130}, SignalCase{SIGKILL, 128 + SIGKILL}}) {
    SCOPED_TRACE(sigabbrev_np(c.signal));
    Put(O("big.xlsx"), "old");
    const pid_t pid =
        StartSeenWriting({"-q", "-f", "xlsx", "-o", O("big.xlsx").string(), big_.string()}, tmp);
    ASSERT_GT(pid, 0);
    kill(pid, c.signal);
    const Result r = Wait(pid, root_);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(ReadFile(O("big.xlsx")), "old");
    EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"big.xlsx"});
    EXPECT_EQ(Names(tmp), std::vector<std::string>{});
  }
  unsetenv("TMPDIR");
}

TEST_F(KovaCliInterrupted, AFileSizeLimitIsAWriteErrorThatKeepsTheOldFile) {
  Put(O("big.csv"), "old");
  Result r = Wait(Start({"-q", "-o", O("big.csv").string(), big_.string()}, root_, 1 << 20),
                  root_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kova-cli: " + O("big.csv").string() + ": File too large\n");
  EXPECT_EQ(ReadFile(O("big.csv")), "old");
  EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"big.csv"});
}

// A list larger than its memory budget goes to runs in the temporary folder. A folder that is
// full (here a file size limit, which only the runs reach: the list is written after the walk)
// or that may not be written, or is missing, ends the run with its reason and status 1; the old
// output stays, and neither the temporary folder nor the output's folder keeps anything.
TEST_F(KovaCliInterrupted, ATemporaryFolderThatCannotTakeTheRunsEndsTheRunWithItsReason) {
  const fs::path spill = root_ / "spill";
  fs::create_directories(spill);
  auto args = [&](const fs::path& temp) {
    return std::vector<std::string>{"-q",          "--memory", "1M", "--temp-dir", temp.string(),
                                    "-o",          O("big.csv").string(), big_.string()};
  };
  Put(O("big.csv"), "old");
  Result full = Run(args(spill), 1 << 20);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "kova-cli: cannot write a temporary file in " + spill.string() +
                          ": File too large\n");
  Result missing = Run(args(root_ / "missing"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kova-cli: cannot make a temporary file in " + (root_ / "missing").string() +
                             ": No such file or directory\n");
  RunUnprivileged([&] {
    ASSERT_EQ(chmod(spill.c_str(), 0555), 0);
    // The fixture's own tree, which that user may read: a run after its first folder.
    std::vector<std::string> small = args(spill);
    small.back() = (root_ / "tree").string();
    small[2] = "1";
    Result refused = Run(small);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "kova-cli: cannot make a temporary file in " + spill.string() +
                               ": Permission denied\n");
  }, {root_.string()});
  EXPECT_EQ(ReadFile(O("big.csv")), "old");
  EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"big.csv"});
  EXPECT_TRUE(fs::is_empty(spill));
}

// Interrupted while the runs are written: the old output stays and nothing is left behind.
TEST_F(KovaCliInterrupted, AnInterruptWhileTheRunsAreWrittenLeavesNothingBehind) {
  const fs::path spill = root_ / "spill";
  fs::create_directories(spill);
  Put(O("big.csv"), "old");
  pid_t pid = StartSeenWriting({"-q", "--memory", "1", "--temp-dir", spill.string(), "-o",
                                O("big.csv").string(), big_.string()},
                               spill);
  ASSERT_GT(pid, 0);
  kill(pid, SIGINT);
  Result r = Wait(pid, root_);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(O("big.csv")), "old");
  EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"big.csv"});
  EXPECT_TRUE(fs::is_empty(spill));
}

}  // namespace
