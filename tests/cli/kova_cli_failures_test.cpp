// kova-cli where the system says no: folders that cannot be read, too few descriptors, too little
// memory, paths longer than the system's limit, and standard output that cannot be written. A
// failure must end in exit status 1 with a message that names it, never in a shorter list.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/unprivileged.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out, err;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Limits set in the child before kova-cli starts, as `ulimit` would; 0 leaves one as it is.
struct Limits {
  rlim_t open_files = 0;  // ulimit -n
  rlim_t address_space = 0;  // ulimit -v, in bytes
};

class KovaCliFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kova_cli_fail_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "tree");
    fs::create_directories(root_ / "config");
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("TZ", "Asia/Tokyo", 1);
  }
  void TearDown() override {
    // Folders closed by a case are opened again so they can be removed.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it)
      if (it->is_directory()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  void MakeFile(const fs::path& rel, std::string_view content = {}) {
    fs::path p = root_ / "tree" / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

  // Runs kova-cli with `args`; its standard output goes to `out` (a file of the fixture unless
  // given), its standard error is kept.
  Result Run(const std::vector<std::string>& args, const Limits& limits = {},
             const std::string& out = {}) {
    std::string out_path = out.empty() ? (root_ / "stdout").string() : out;
    std::string err_path = (root_ / "stderr").string();
    std::vector<std::string> owned{KOVA_CLI_PATH};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    Result r;
    pid_t pid = fork();
    if (pid == 0) {
      int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
      // Only the three standard descriptors pass to kova-cli, as from a shell.
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      if (limits.open_files != 0) {
        rlimit l{limits.open_files, limits.open_files};
        if (setrlimit(RLIMIT_NOFILE, &l) != 0) _exit(126);
      }
      if (limits.address_space != 0) {
        rlimit l{limits.address_space, limits.address_space};
        if (setrlimit(RLIMIT_AS, &l) != 0) _exit(126);
      }
      execv(KOVA_CLI_PATH, argv.data());
      _exit(127);
    }
    if (pid < 0) return r;
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (out.empty()) r.out = ReadFile(out_path);
    r.err = ReadFile(err_path);
    return r;
  }

  std::string Tree() const { return (root_ / "tree").string(); }
  fs::path root_;
};

TEST_F(KovaCliFailures, SkippedFoldersAreNamedWithTheirReasonAndTheRestIsListed) {
  MakeFile("open/kept.txt");
  MakeFile("closed/unseen.txt");
  MakeFile("list-only/unseen.txt");
  kova::test::RunUnprivileged([&] {
    ASSERT_EQ(chmod((root_ / "tree/closed").c_str(), 0000), 0);
    ASSERT_EQ(chmod((root_ / "tree/list-only").c_str(), 0444), 0);
    Result r = Run({"-q", Tree()});
    EXPECT_EQ(r.status, 0) << "folders below FOLDER that cannot be read are a warning";
    EXPECT_EQ(Lines(r.out), 1u) << r.out;
    EXPECT_NE(r.out.find(",kept.txt,"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("kova-cli: cannot read " + Tree() + "/closed: Permission denied\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kova-cli: cannot read " + Tree() + "/list-only: Permission denied\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("2 folder(s) could not be read completely"), std::string::npos) << r.err;
  }, {root_.string()});
}

}  // namespace
