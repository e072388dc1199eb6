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
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_test_support.h"
#include "tests/common/resource_limits.h"
#include "tests/common/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// kova-cli where the unprivileged user can run it: made in SetUp, before privileges are dropped.
const std::string& KovaCli() {
  static const std::string path = kova::test::ProgramForUnprivileged(KOVA_CLI_PATH);
  return path;
}

using Result = kova::cli_test::RunResult;
using kova::cli_test::ReadFile;

size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Limits set in the child before kova-cli starts, as `ulimit` would; 0 leaves one as it is.
struct Limits {
  rlim_t open_files = 0;  // ulimit -n
  rlim_t address_space = 0;  // ulimit -v, in bytes
};

class KovaCliFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    KovaCli();
    root_ = kova::test::TempFolderForUnprivileged() /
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
    std::vector<std::string> owned{KovaCli()};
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
      execv(owned[0].c_str(), argv.data());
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

// A tree of some hundreds of folders, a few levels deep, and one chain of 40 levels: enough that
// a walk holding one descriptor per folder it has begun would run out under a small limit.
void MakeBranchyTree(const fs::path& top) {
  for (int a = 0; a < 12; ++a) {
    for (int b = 0; b < 12; ++b) {
      fs::path dir = top / ("a" + std::to_string(a)) / ("b" + std::to_string(b));
      fs::create_directories(dir);
      for (int f = 0; f < 3; ++f) std::ofstream(dir / ("f" + std::to_string(f)));
    }
  }
  fs::path chain = top;
  for (int level = 0; level < 40; ++level) {
    chain /= "level" + std::to_string(level);
    fs::create_directories(chain);
    std::ofstream(chain / "here");
  }
}

TEST_F(KovaCliFailures, SmallDescriptorLimitsStillListEverything) {
  KOVA_SKIP_WHERE_SANITIZERS_NEED_THE_LIMITS();
  MakeBranchyTree(root_ / "tree");
  Result whole = Run({"-q", Tree()});
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(Lines(whole.out), 12u * 12 * 3 + 40);
  for (rlim_t limit : {6, 8, 12, 32}) {
    Result r = Run({"-q", Tree()}, {limit, 0});
    EXPECT_EQ(r.status, 0) << "ulimit -n " << limit << ": " << r.err;
    EXPECT_EQ(r.out, whole.out) << "ulimit -n " << limit;
    EXPECT_EQ(r.err, "") << "ulimit -n " << limit;
    // With -o the output file takes a descriptor of its own.
    std::string out = (root_ / "out.csv").string();
    Result o = Run({"-q", "-o", out, Tree()}, {limit, 0});
    EXPECT_EQ(o.status, 0) << "ulimit -n " << limit << " -o: " << o.err;
    EXPECT_EQ(ReadFile(out), whole.out) << "ulimit -n " << limit << " -o";
  }
}

TEST_F(KovaCliFailures, TooFewDescriptorsFailWithTheReasonNotAShorterList) {
  KOVA_SKIP_WHERE_SANITIZERS_NEED_THE_LIMITS();
  MakeBranchyTree(root_ / "tree");
  std::string out = (root_ / "out.csv").string();
  std::ofstream(out) << "previous";
  // Standard input, output and error take three; the searched folder and the folder being read
  // need two more, and -o one of its own.
  for (rlim_t limit : {4, 5}) {
    Result r = Run({"-q", "-o", out, Tree()}, {limit, 0});
    EXPECT_EQ(r.status, 1) << "ulimit -n " << limit;
    EXPECT_NE(r.err.find("Too many open files"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ulimit -n"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(out), "previous") << "the old output stays whole";
  }
  Result to_stdout = Run({"-q", Tree()}, {4, 0});
  EXPECT_EQ(to_stdout.status, 1);
  EXPECT_EQ(to_stdout.out, "") << "no rows of a walk that could not finish";
  EXPECT_NE(to_stdout.err.find("Too many open files"), std::string::npos) << to_stdout.err;
}

TEST_F(KovaCliFailures, LittleMemoryEndsInAMessageNeverAnAbort) {
  KOVA_SKIP_WHERE_SANITIZERS_NEED_THE_LIMITS();
  MakeBranchyTree(root_ / "tree");
  Result whole = Run({"-q", Tree()});
  ASSERT_EQ(whole.status, 0);
  // From too little for the walk itself, through too little for the walk's threads, up to
  // enough for everything.
  for (rlim_t mib : {50, 60, 90, 100, 150, 400}) {
    Result r = Run({"-q", Tree()}, {0, mib << 20});
    EXPECT_TRUE(r.status == 0 || r.status == 1) << "ulimit -v " << (mib << 10) << ": status "
                                                << r.status << ", " << r.err;
    if (r.status == 0) {
      EXPECT_EQ(r.out, whole.out) << "ulimit -v " << (mib << 10);
    } else if (r.status == 1) {
      EXPECT_EQ(r.out, "") << "ulimit -v " << (mib << 10);
      EXPECT_NE(r.err.find("memory"), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  }
}

TEST_F(KovaCliFailures, FolderThatCannotBeEnteredIsNotReadable) {
  MakeFile("closed/inner.txt");
  MakeFile("list-only/inner.txt");
  kova::test::RunUnprivileged([&] {
    ASSERT_EQ(chmod((root_ / "tree/closed").c_str(), 0000), 0);
    ASSERT_EQ(chmod((root_ / "tree/list-only").c_str(), 0444), 0);  // r--: names, no entries
    for (const char* which : {"closed", "list-only"}) {
      Result r = Run({"-q", Tree() + "/" + which});
      EXPECT_EQ(r.status, 1) << which;
      EXPECT_EQ(r.out, "") << which;
      EXPECT_NE(r.err.find(std::string(which) + ": cannot read folder: Permission denied"),
                std::string::npos)
          << r.err;
    }
  }, {root_.string()});
}

TEST_F(KovaCliFailures, FolderLongerThanThePathLimitIsWalked) {
  // 60 levels of a 100-byte name: some 6,000 bytes, past PATH_MAX (4,096).
  const std::string name(100, 'n');
  int fd = open(Tree().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string deep = Tree();
  for (int level = 0; level < 60; ++level) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    deep += "/" + name;
  }
  ASSERT_EQ(mkdirat(fd, "below", 0755), 0);
  int file = openat(fd, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  close(file);
  close(fd);
  ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));

  Result r = Run({"-q", deep});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(deep + ",bottom.txt,0,", 0), 0u) << r.err;
  EXPECT_EQ(Lines(r.out), 1u);
  Result count = Run({"--count", deep});
  EXPECT_EQ(count.status, 0) << count.err;
  EXPECT_EQ(count.out, "1\n");
  Result missing = Run({"-q", deep + "/nothing-here"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(": No such file or directory"), std::string::npos) << missing.err;

  // Removed here level by level: the fixture's removal works by path.
  std::vector<int> fds{open(Tree().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  for (int level = 0; level < 60; ++level)
    fds.push_back(openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  unlinkat(fds.back(), "bottom.txt", 0);
  unlinkat(fds.back(), "below", AT_REMOVEDIR);
  for (int level = 60; level > 0; --level) {
    close(fds[level]);
    unlinkat(fds[level - 1], name.c_str(), AT_REMOVEDIR);
  }
  close(fds[0]);
}

TEST_F(KovaCliFailures, StandardOutputThatCannotBeWrittenIsAnError) {
  MakeFile("f.txt", "x");
  struct Case {
    std::vector<std::string> args;
  };
  for (const Case& c : std::vector<Case>{{{"--help"}},
                                         {{"--version"}},
                                         {{"--count", Tree()}},
                                         {{"--capacity", Tree()}},
                                         {{"-q", Tree()}}}) {
    Result r = Run(c.args, {}, "/dev/full");
    std::string what = c.args[0];
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << what << ": " << r.err;
  }
  // Written to a file, the same commands succeed.
  EXPECT_EQ(Run({"--count", Tree()}).status, 0);
  EXPECT_EQ(Run({"--version"}).status, 0);
}

}  // namespace
