// The helper that runs a case as an unprivileged user: that it really drops privileges when the
// suite runs as root, and that what fails in the child fails the test.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/common/unprivileged.h"

namespace kova::test {
namespace {

class UnprivilegedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kova-drop-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(UnprivilegedTest, TheBodyCannotWriteWhatItsModeForbidsAndOwnsWhatWasHandedOver) {
  ASSERT_EQ(mkdir((dir_ + "/closed").c_str(), 0555), 0);
  RunUnprivileged([&] {
    EXPECT_NE(geteuid(), 0u);
    EXPECT_NE(getegid(), 0u);
    struct stat st;
    ASSERT_EQ(stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());  // handed over
    int fd = open((dir_ + "/closed/x").c_str(), O_WRONLY | O_CREAT, 0644);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(setuid(0), -1);  // no way back
  }, {dir_});
}

// A program below a folder closed to others (a checkout in a private home folder) is run as a
// copy the unprivileged user can reach; one that user can reach already is run where it is.
TEST_F(UnprivilegedTest, AProgramInAPrivateFolderIsGivenAsACopyTheUserCanRun) {
  namespace fs = std::filesystem;
  ASSERT_EQ(mkdir((dir_ + "/private").c_str(), 0700), 0);
  const std::string program = dir_ + "/private/tool";
  fs::copy_file("/bin/true", program);
  fs::permissions(program, fs::perms(0755));
  const std::string usable = ProgramForUnprivileged(program);
  EXPECT_EQ(ProgramForUnprivileged(program), usable) << "one copy per program";
  EXPECT_EQ(ProgramForUnprivileged("/bin/true"), "/bin/true");
  if (RunsInUnprivilegedChild()) EXPECT_NE(usable, program);
  auto status_of = [](const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
      execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  RunUnprivileged([&] {
    EXPECT_EQ(status_of(usable), 0);
    if (geteuid() != 0 && access(program.c_str(), X_OK) != 0)
      EXPECT_EQ(status_of(program), 127) << "the original is out of reach";
    EXPECT_TRUE(fs::path(TempFolderForUnprivileged()).is_absolute());
  });
}

TEST_F(UnprivilegedTest, FailuresOfTheBodyAreThoseOfTheTest) {
  EXPECT_NONFATAL_FAILURE(RunUnprivileged([] { ADD_FAILURE() << "marker one"; }), "marker one");
  EXPECT_FATAL_FAILURE(RunUnprivileged([] {
    ASSERT_EQ(1, 2) << "marker two";
    ADD_FAILURE() << "not reached";
  }), "marker two");
}

TEST_F(UnprivilegedTest, AChildThatDiesOrLeavesEarlyFailsTheTest) {
  if (!RunsInUnprivilegedChild()) GTEST_SKIP() << "in-process here: a crash would end the suite";
  EXPECT_NONFATAL_FAILURE(RunUnprivileged([] { abort(); }), "signal 6");
  EXPECT_NONFATAL_FAILURE(RunUnprivileged([] { exit(0); }), "ended before the case returned");
  EXPECT_NONFATAL_FAILURE(RunUnprivileged([] { throw std::runtime_error("marker three"); }),
                          "marker three");
}

}  // namespace
}  // namespace kova::test
