// The settings file written in place (a hard-linked KOVA.INI) while another writer holds its lock:
// a read and a save wait for it and then see one whole file, never a mix of two saves. The test
// is the other writer: it holds the lock, sees the store wait, writes its own whole file and lets
// go.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "settings/ini_store.h"
#include "settings_test_files.h"
#include "tests/common/file_locks.h"

namespace kova {
namespace {

using test::HeldFileLock;
using test::WaitUntilBlockedOnLock;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Runs `body` in a child that first closes its copy of the held lock's descriptor (the lock
// belongs to the open file). What the child has to tell goes through the pipe `out`.
pid_t StartChild(const HeldFileLock& held, int out, const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    close(held.fd());
    try {
      body();
    } catch (...) {
      _exit(3);
    }
    close(out);
    _exit(0);
  }
  return pid;
}

void WriteInPlace(int fd, const std::string& content) {
  ASSERT_EQ(pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(content.size())), 0);
}

class IniLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(ini, "[見出し]\nHead0=old heading, from a save of long ago\n; old\n");
    ASSERT_EQ(link(ini.c_str(), (tmp / "other name").c_str()), 0);  // written in place
    ASSERT_EQ(pipe(pipe_), 0);
  }
  void TearDown() override {
    close(pipe_[0]);
    close(pipe_[1]);
  }
  std::string Received() {
    close(pipe_[1]);
    pipe_[1] = -1;
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    return got;
  }
  TempFolder tmp;
  std::string ini = tmp / "KOVA.INI";
  int pipe_[2] = {-1, -1};
};

TEST_F(IniLockTest, AReadWaitsForAWriterInPlaceAndSeesItsWholeFile) {
  HeldFileLock writer(ini);
  ASSERT_TRUE(writer.held());
  const int out = pipe_[1];
  const pid_t reader = StartChild(writer, out, [&] {
    const std::string value = IniStore(ini).Read("見出し", "Head0", "missing");
    (void)!write(out, value.data(), value.size());
  });
  int status = 0;
  ASSERT_TRUE(WaitUntilBlockedOnLock(reader, ini, &status)) << "the read did not wait";
  WriteInPlace(writer.fd(), "[見出し]\nHead0=new\n");
  writer.Release();
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Received(), "new");
}

TEST_F(IniLockTest, ASaveWaitsForAWriterInPlaceAndTheFileIsOneWholeSave) {
  HeldFileLock writer(ini);
  ASSERT_TRUE(writer.held());
  const pid_t saver = StartChild(writer, pipe_[1], [&] {
    const IniAssignment keys[] = {{"見出し", "Head0", "saved"}, {"見出し", "Head1", "also saved"}};
    IniStore(ini).WriteAll(keys);
  });
  int status = 0;
  ASSERT_TRUE(WaitUntilBlockedOnLock(saver, ini, &status)) << "the save did not wait";
  EXPECT_EQ(ReadBytes(ini), "[見出し]\nHead0=old heading, from a save of long ago\n; old\n");
  WriteInPlace(writer.fd(), "[見出し]\nHead0=x\n; the other writer's\n");
  writer.Release();
  ASSERT_EQ(waitpid(saver, &status, 0), saver);
  EXPECT_EQ(status, 0);
  // The other writer's file with the save's keys: nothing of the file before either.
  EXPECT_EQ(ReadBytes(tmp / "other name"),
            "[見出し]\nHead0=saved\nHead1=also saved\n; the other writer's\n");
}

}  // namespace
}  // namespace kova
