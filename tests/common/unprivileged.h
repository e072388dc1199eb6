#pragma once
// Running one test case as a user without privileges.
//
// Permission cases (a folder that may not be read, a file that may not be written) mean nothing
// to root, who is let through regardless, and the suite runs as root in CI. A case wrapped in
// RunUnprivileged() therefore runs as an ordinary user wherever the suite runs:
//
//   TEST_F(SomeTest, ReadOnlyFolder) {
//     tree.Folder("closed", 0555);
//     RunUnprivileged([&] {
//       tree.ApplyFolderModes();
//       EXPECT_FALSE(MakeFolders(tree.Path("closed/sub")));
//     }, {tree.Path()});
//   }
//
// - Not root: `body` runs here, in this process, as the user the suite runs as.
// - Root: `body` runs in a forked child that has dropped to the user "nobody" (no supplementary
//   groups, that user's group, then its user id; there is no way back). Every EXPECT/ASSERT
//   failure, GTEST_SKIP and uncaught exception of the child is reported in this test at the
//   line where it happened (a fatal failure as fatal); a child that crashes or exits on its own fails the test. The child's
//   changes to memory are lost with it: only what it does to files remains.
// - Root, but no unprivileged user exists on the system: the test is skipped.
//
// `hand_over` lists files and folders made for the case by the test (its temporary folder, say):
// they are given, with everything below them, to the unprivileged user before `body` runs, so
// that user works in them as their owner, as a user works in their own files. Their parent
// folders must let that user pass (the system's temporary folder does).
//
// Put the whole case, its assertions included, in `body`; after RunUnprivileged() returns, a
// skipped or failed case has already been recorded.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kova::test {

void RunUnprivileged(const std::function<void()>& body,
                     const std::vector<std::string>& hand_over = {});

// Whether RunUnprivileged() drops privileges here (the suite runs as root).
bool RunsInUnprivilegedChild();

// `program` as the unprivileged user can run it. Where a folder above it is closed to others (a
// checkout in a private home folder, mode 0700), a copy in a temporary folder of its own, made
// once per program and removed when the test program ends; else `program` itself. Call it
// before RunUnprivileged(): the copy is made with this process's rights.
std::string ProgramForUnprivileged(const std::string& program);

// A folder for a case's temporary files that the unprivileged user can reach: the system's
// temporary folder, or /tmp where a folder above that one is closed to others.
std::filesystem::path TempFolderForUnprivileged();

// Inside a RunUnprivileged() body: allows this user no process beyond the ones it runs, so that
// no thread can start, for cases of code that must work on without threads. False (with a test
// failure if the limit could not be set) when threads still start: then skip the case.
bool ForbidNewThreads();

}  // namespace kova::test
