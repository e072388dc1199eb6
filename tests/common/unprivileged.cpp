/*
 * Runs a test body in a forked child that has given up root and repeats its failures and skips in
 * the parent. The child collects its test results, writes them as records to a pipe and leaves by
 * _exit; the parent reads until the pipe closes, reaps the child and then parses the records. What
 * needs root, such as handing over files or copying a program out of a closed folder, must happen
 * before the fork. In a process that is not root the body is simply called in place.
 */
#include "tests/common/unprivileged.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

namespace kova::test {

namespace {

struct Account {
  uid_t uid;
  gid_t gid;
};

std::optional<Account> UnprivilegedAccount() {
  for (const char* name : {"nobody", "nfsnobody"}) {
    // An account whose id is 0 is passed over, since switching to it would drop nothing.
    if (const passwd* pw = getpwnam(name); pw != nullptr && pw->pw_uid != 0)
      return Account{pw->pw_uid, pw->pw_gid};
  }
  return std::nullopt;
}

Account g_owner;  // for the nftw callback, which takes no context

int GiveOne(const char* path, const struct stat*, int, FTW*) {
  // lchown changes a symbolic link itself, not the file it points to, which may lie outside the
  // tree handed over.
  if (lchown(path, g_owner.uid, g_owner.gid) != 0)
    ADD_FAILURE() << "cannot give " << path << " to the unprivileged user: " << strerror(errno);
  // Zero keeps nftw walking, so one path that fails does not stop the rest from being handed over.
  return 0;
}

// Records travel from the child as: kind byte, file, NUL, line, NUL, message, NUL.
void Send(int fd, char kind, const char* file, int line, const std::string& message) {
  std::string record(1, kind);
  record += file ? file : "";
  record += '\0';
  record += std::to_string(line);
  record += '\0';
  record += message;
  record += '\0';
  const char* p = record.data();
  size_t left = record.size();
  // write may take only part of the record, so the loop goes on from the first byte not yet taken.
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

[[noreturn]] void RunChild(int fd, const Account& account, const std::function<void()>& body) {
  // The order matters: changing groups needs root, so the user id goes last. setuid as root also
  // replaces the saved id, so the final setuid(0) has to fail; if it succeeds, root was not really
  // given up.
  if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0 ||
      setuid(0) == 0) {
    Send(fd, 'F', __FILE__, __LINE__, std::string("cannot drop privileges: ") + strerror(errno));
    _exit(0);
  }
  testing::TestPartResultArray results;
  {
    // This thread's reporter comes first (a case may itself run inside EXPECT_*_FAILURE), the
    // global one takes what threads started by the body report.
    testing::ScopedFakeTestPartResultReporter all_threads(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    testing::ScopedFakeTestPartResultReporter this_thread(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // Exceptions are caught while the reporters are still in place, so they land in the results
    // like other failures.
    try {
      body();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "uncaught exception: " << e.what();
    } catch (...) {
      ADD_FAILURE() << "uncaught exception of unknown type";
    }
  }
  for (int i = 0; i < results.size(); ++i) {
    const testing::TestPartResult& r = results.GetTestPartResult(i);
    // Passed parts get kind 0 and are not sent.
    char kind = r.skipped() ? 'S' : r.fatally_failed() ? 'X' : r.failed() ? 'F' : 0;
    if (kind) Send(fd, kind, r.file_name(), r.line_number(), r.message());
  }
  Send(fd, 'D', "", 0, "");  // the body returned: an exit() inside it would not get here
  close(fd);
  _exit(0);  // no exit handlers: they belong to the parent (the test runner, leak checks)
}

}  // namespace

// False again inside the child once it has dropped, so a nested RunUnprivileged() runs its body in
// place.
bool RunsInUnprivilegedChild() { return geteuid() == 0; }

namespace {

// Whether a user who is neither owner nor in the group may pass through every folder from the
// root down to `folder`, and `folder` itself.
bool OthersMayPass(const std::filesystem::path& folder) {
  // For /home/u/bin this checks /home/u/bin, /home/u, /home and /, where parent_path() returns the
  // path itself and the loop ends. A relative path runs down to the empty path, which stat
  // refuses, giving false.
  for (std::filesystem::path p = folder;; p = p.parent_path()) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0)
      return false;
    if (p == p.parent_path()) return true;
  }
}

// The copies made for the unprivileged user, removed when the test program ends (the children
// leave by _exit and remove nothing).
struct ProgramCopies {
  std::map<std::string, std::string> by_program;
  std::vector<std::filesystem::path> folders;
  ~ProgramCopies() {
    std::error_code ec;
    for (const auto& f : folders) std::filesystem::remove_all(f, ec);
  }
};

}  // namespace

std::filesystem::path TempFolderForUnprivileged() {
  std::error_code ec;
  const std::filesystem::path system = std::filesystem::temp_directory_path(ec);
  if (!ec && (!RunsInUnprivilegedChild() || OthersMayPass(system))) return system;
  return "/tmp";
}

std::string ProgramForUnprivileged(const std::string& program) {
  namespace fs = std::filesystem;
  if (!RunsInUnprivilegedChild() || OthersMayPass(fs::absolute(program).parent_path()))
    return program;
  static ProgramCopies copies;
  if (auto it = copies.by_program.find(program); it != copies.by_program.end()) return it->second;
  // mkdtemp writes the name it chose into this string, so afterwards it holds the real folder.
  std::string pattern = (TempFolderForUnprivileged() / "kova-program-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a folder for a copy of " << program << ": " << strerror(errno);
    return program;
  }
  // Noted before the copy is tried, so the folder is removed even when copying fails.
  copies.folders.emplace_back(pattern);
  const fs::path copy = fs::path(pattern) / fs::path(program).filename();
  std::error_code ec;
  // mkdtemp creates the folder with mode 0700, which would keep the unprivileged user out.
  fs::permissions(pattern, fs::perms(0755), ec);
  if (!ec) fs::copy_file(program, copy, ec);
  if (!ec) fs::permissions(copy, fs::perms(0755), ec);
  if (ec) {
    ADD_FAILURE() << "cannot copy " << program << " for the unprivileged user: " << ec.message();
    return program;
  }
  // Only a finished copy is remembered; after a failure the next call tries again.
  return copies.by_program[program] = copy.string();
}

void RunUnprivileged(const std::function<void()>& body,
                     const std::vector<std::string>& hand_over) {
  if (!RunsInUnprivilegedChild()) {
    body();
    return;
  }
  const std::optional<Account> account = UnprivilegedAccount();
  if (!account) GTEST_SKIP() << "running as root and this system has no unprivileged user";

  g_owner = *account;
  // FTW_PHYS keeps the walk from following symbolic links; 16 bounds the folders held open at
  // once, not the depth.
  for (const std::string& path : hand_over) nftw(path.c_str(), GiveOne, 16, FTW_PHYS);

  int fds[2];
  // With O_CLOEXEC a program the body executes does not keep the write end open, which would delay
  // the parent's end of file.
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0) << strerror(errno);
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0) << "fork: " << strerror(errno);
  if (pid == 0) {
    close(fds[0]);
    RunChild(fds[1], *account, body);
  }
  // While the parent held its own write end, read would never report end of file.
  close(fds[1]);
  std::string data;
  char buf[4096];
  // The pipe is drained before waitpid: a child blocked on a full pipe could not exit, and both
  // would wait for ever.
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  std::optional<std::string> skip;
  bool done = false;
  size_t pos = 0;
  while (pos < data.size()) {
    const char kind = data[pos++];
    // Takes the text up to the next NUL and moves pos past it, so the calls must follow the order
    // in which Send() writes.
    auto field = [&] {
      size_t end = data.find('\0', pos);
      if (end == std::string::npos) end = data.size();
      std::string text = data.substr(pos, end - pos);
      pos = end + 1;
      return text;
    };
    const std::string file = field();
    const int line = std::atoi(field().c_str());
    const std::string message = field();
    if (kind == 'D') {
      done = true;
    } else if (kind == 'S') {
      // Kept for the end, because GTEST_SKIP returns at once and would pass over the remaining
      // records and the exit checks.
      skip = message;
    } else {
      // Fatal stays fatal, so HasFatalFailure() tells the same as it would in-process.
      GTEST_MESSAGE_AT_(file.c_str(), line, ("as an unprivileged user: " + message).c_str(),
                        kind == 'X' ? ::testing::TestPartResult::kFatalFailure
                                    : ::testing::TestPartResult::kNonFatalFailure);
    }
  }
  // At most one of these is reported. An exit(0) inside the body gives a clean status, and only
  // the absent D record shows it.
  if (WIFSIGNALED(status))
    ADD_FAILURE() << "the unprivileged child was ended by signal " << WTERMSIG(status) << " ("
                  << strsignal(WTERMSIG(status)) << ")";
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    ADD_FAILURE() << "the unprivileged child exited with status " << WEXITSTATUS(status);
  else if (!done)
    ADD_FAILURE() << "the unprivileged child ended before the case returned";
  if (skip) GTEST_SKIP() << *skip;
}

bool ForbidNewThreads() {
  // Linux counts threads against this limit per user but exempts root, so it works only after the
  // drop.
  rlimit one{1, 1};
  if (setrlimit(RLIMIT_NPROC, &one) != 0) {
    ADD_FAILURE() << "cannot limit the processes: " << std::strerror(errno);
    return false;
  }
  // The limit is tried out by starting a thread: std::thread throws std::system_error when the
  // system refuses one.
  try {
    std::thread([] {}).join();
  } catch (const std::system_error&) {
    return true;
  }
  return false;
}

}  // namespace kova::test
