// kova-cli with standard output and standard error on one terminal, as a user runs it: the
// progress line on standard error must be gone before the rows or the count come.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kErase[] = "\r\033[K";

// Runs kova-cli on a new pseudo-terminal (its standard input, output and error) and returns
// everything the terminal received, with the exit status.
std::string RunOnTerminal(const std::vector<std::string>& args, int& status) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(KOVA_CLI_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KOVA_CLI_PATH, argv.data());
    _exit(127);
  }
  std::string got;
  if (pid < 0) return got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO once the child has closed its side
  }
  close(master);
  waitpid(pid, &status, 0);
  return got;
}

// Every progress text ("phase: N files") that reached the terminal was erased before anything
// else came: right after it stands the erase sequence.
void ExpectEveryProgressLineErasedBeforeOutput(const std::string& screen) {
  static const std::regex kProgress("\r\033\\[K[a-z]+: [0-9]+ files");
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), kProgress);
       it != std::sregex_iterator(); ++it) {
    const size_t after = static_cast<size_t>(it->position() + it->length());
    EXPECT_EQ(screen.compare(after, sizeof kErase - 1, kErase), 0)
        << "\"" << it->str().substr(4) << "\" continued by: " << screen.substr(after, 40);
  }
}

class KovaCliTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kova-cli-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "tree");
    for (const char* name : {"a.txt", "b.txt", "c.dat"}) std::ofstream(root_ / "tree" / name) << "x";
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(KovaCliTerminal, RowsOnTheTerminalOfTheProgressLineBeginOnALineOfTheirOwn) {
  int status = -1;
  const std::string tree = (root_ / "tree").string();
  const std::string screen = RunOnTerminal({tree}, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  ASSERT_NE(screen.find(tree + ",a.txt,1,"), std::string::npos) << screen;
  // No progress text is left in front of the first row, nor anywhere before a row.
  EXPECT_EQ(screen.find(" files" + tree), std::string::npos) << screen;
  ExpectEveryProgressLineErasedBeforeOutput(screen);
  const size_t first_row = screen.find(tree);
  ASSERT_GE(first_row, 4u);
  EXPECT_EQ(screen.substr(first_row - 4, 4), kErase) << "the rows begin on a clear line: " << screen;
}

TEST_F(KovaCliTerminal, TheCountOnTheTerminalStandsAlone) {
  int status = -1;
  const std::string screen = RunOnTerminal({"--count", (root_ / "tree").string()}, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  ExpectEveryProgressLineErasedBeforeOutput(screen);
  // The progress line is shown from the start of the walk, so there is one to erase.
  EXPECT_EQ(screen.rfind("\r\033[Ksearching: 0 files", 0), 0u) << screen;
  const size_t count = screen.find("3\r\n");
  ASSERT_NE(count, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(count - 4), "\r\033[K3\r\n");
}

// With the rows in a file, the terminal shows the progress line alone, and it is erased at the end.
TEST_F(KovaCliTerminal, WithTheRowsInAFileTheProgressLineIsShownAndErased) {
  int status = -1;
  const fs::path out = root_ / "list.csv";
  const std::string screen = RunOnTerminal({"-o", out.string(), (root_ / "tree").string()}, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  EXPECT_NE(screen.find("writing: 3 files"), std::string::npos) << screen;
  ExpectEveryProgressLineErasedBeforeOutput(screen);
  EXPECT_EQ(screen.size() >= 3 ? screen.substr(screen.size() - 3) : screen, "\033[K") << screen;
  EXPECT_TRUE(fs::exists(out));
}

}  // namespace
