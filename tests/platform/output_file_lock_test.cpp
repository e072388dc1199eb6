// Two writers of one file in place: the second waits for the first one's lock and the file ends
// as one whole content. The test itself is the first writer: it holds the lock, sees the second
// one wait for it (the kernel lists the waiter), writes its own shorter content, and lets go.

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/output_file.h"
#include "tests/common/file_locks.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using Mode = OutputFile::Mode;
using test::HeldFileLock;
using test::WaitUntilBlockedOnLock;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The second writer, in a child: writes `content` to `path` and ends with 0 when all went well.
// The child closes its copy of the first writer's descriptor: the lock belongs to the open file,
// which a copy would keep holding after the first writer lets go.
pid_t StartWriter(const HeldFileLock& first, const std::string& path, Mode mode,
                  const std::string& content) {
  pid_t pid = fork();
  if (pid == 0) {
    close(first.fd());
    OutputFile f;
    if (!f.Open(path, mode, nullptr)) _exit(2);
    try {
      f.Write(content);
      f.Close();
    } catch (const FileWriteError&) {
      _exit(3);
    }
    _exit(0);
  }
  return pid;
}

// What the first writer does while it holds the lock: its whole content, in place.
void WriteInPlace(int fd, const std::string& content) {
  ASSERT_EQ(pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(content.size())), 0);
}

struct LockCase {
  const char* name;
  Mode mode;
  bool hard_link;  // else a single name (Truncate mode writes any regular file in place)
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class OutputFileLockTest : public ::testing::TestWithParam<LockCase> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kova-lock-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_P(OutputFileLockTest, TheSecondWriterWaitsAndTheFileIsOneWholeContent) {
  const std::string one = dir_ + "/one.csv", two = dir_ + "/two.csv";
  Put(one, "the old content of the file\n");
  if (GetParam().hard_link) {
    ASSERT_EQ(link(one.c_str(), two.c_str()), 0);
  }
  const std::string written = GetParam().hard_link ? two : one;

  HeldFileLock first(one);
  ASSERT_TRUE(first.held());
  std::string second_content;
  for (int i = 0; i < 5000; ++i) second_content += "/long/list/line," + std::to_string(i) + "\n";
  const pid_t second = StartWriter(first, written, GetParam().mode, second_content);
  int status = 0;
  ASSERT_TRUE(WaitUntilBlockedOnLock(second, one, &status))
      << "the second writer did not wait for the lock (status " << status << ")";
  EXPECT_EQ(Read(one), "the old content of the file\n") << "nothing is written while it waits";

  WriteInPlace(first.fd(), "a short list\n");
  first.Release();
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Read(one) == second_content) << "the second writer's content, whole and alone";
}

INSTANTIATE_TEST_SUITE_P(
    InPlace, OutputFileLockTest,
    ::testing::Values(LockCase{"HardLinkReplaced", Mode::Replace, true},
                      LockCase{"HardLinkTruncated", Mode::Truncate, true},
                      LockCase{"FileTruncated", Mode::Truncate, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes every fcntl(F_OFD_SETLKW) of this process fail with `error`, as a file system that keeps
// no locks answers; everything else goes through. False when the system allows no such filter.
bool RefuseLocks(int error) {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fcntl, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLKW, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A file system that refuses locks (ENOLCK, or EINVAL on some shares) must not make the write
// fail: it goes on without the lock, as before there was one.
TEST_P(OutputFileLockTest, AWriteWhereLocksAreRefusedGoesOnWithoutOne) {
  const std::string one = dir_ + "/one.csv", two = dir_ + "/two.csv";
  Put(one, "the old content of the file\n");
  if (GetParam().hard_link) {
    ASSERT_EQ(link(one.c_str(), two.c_str()), 0);
  }
  for (int error : {ENOLCK, EINVAL, EOPNOTSUPP}) {
    SCOPED_TRACE(error);
    pid_t writer = fork();
    if (writer == 0) {
      if (!RefuseLocks(error)) _exit(4);
      OutputFile f;
      if (!f.Open(GetParam().hard_link ? two : one, GetParam().mode, nullptr)) _exit(2);
      try {
        f.Write("new content\n");
        f.Close();
      } catch (const FileWriteError&) {
        _exit(3);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 4) << "this system allows no system call filter";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(one), "new content\n");
    Put(one, "the old content of the file\n");
  }
}

// A FIFO has no content to tear and a writer must not wait on one: it is written unlocked,
// even while another holds a lock on it.
TEST(OutputFileLock, AFifoIsWrittenWithoutWaitingForALock) {
  std::string pattern = (fs::temp_directory_path() / "kova-lock-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string fifo = pattern + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  {
    HeldFileLock held(fifo);  // also the reader the writer's open needs
    ASSERT_TRUE(held.held());
    const pid_t writer = StartWriter(held, fifo, Mode::Replace, "through the fifo\n");
    int status = 0;
    EXPECT_FALSE(WaitUntilBlockedOnLock(writer, fifo, &status)) << "the writer waited";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char buffer[64] = {};
    EXPECT_EQ(read(held.fd(), buffer, sizeof buffer - 1), 17);
    EXPECT_STREQ(buffer, "through the fifo\n");
  }
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace kova
