#pragma once
// What the tests that run the kova-cli program share: a run's outcome and a file's bytes.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace kova::cli_test {

// A finished run of kova-cli: its exit status and what it wrote on its two streams.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of the running test below the system's temporary folder, emptied, with "tree" and
// "config" in it; the settings folder and the time zone of kova-cli are pointed there.
inline std::filesystem::path MakeTestRoot(const std::string& prefix) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() /
                        (prefix + std::to_string(getpid()) + "_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(root);
  fs::create_directories(root / "tree");
  fs::create_directories(root / "config");
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("TZ", "Asia/Tokyo", 1);
  return root;
}

// Runs the program `program` with `args`, its two streams caught in files in `scratch`.
inline RunResult RunProgram(const char* program, std::vector<std::string> args,
                            const std::filesystem::path& scratch) {
  const std::filesystem::path out = scratch / "stdout", err = scratch / "stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv{const_cast<char*>(program)};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  RunResult r;
  const int spawned = posix_spawn(&pid, program, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return r;
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

}  // namespace kova::cli_test
