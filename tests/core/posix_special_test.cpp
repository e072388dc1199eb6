// Entries that are neither plain files nor folders: symbolic links are listed as files and never
// followed; FIFOs, sockets and devices are listed with the system bit, and none is opened.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/survey_fixture.h"

namespace kova::test {
namespace {

using ::testing::UnorderedElementsAreArray;

TEST_F(PosixSurveyTest, SymbolicLinksAreListedNotFollowed) {
  tree.File("target.txt", "twelve bytes");
  tree.Folder("sub");
  tree.File("sub/deep.txt");
  struct {
    const char* name;
    const char* target;
  } links[] = {{"here", "."},          {"up", ".."},          {"to-file", "target.txt"},
               {"dangling", "nowhere"}, {"to-dir", "sub"},     {"loop-a", "loop-b"},
               {"loop-b", "loop-a"},    {"absolute", "/"},     {".hidden-link", "sub"},
               {"sub/back", ".."}};
  // A link stores its target as plain text, so "loop-a" can be made before "loop-b" exists. Only
  // the folder that holds the link must be there, which is why "sub" is made before "sub/back".
  for (const auto& l : links) tree.Link(l.name, l.target);

  // Following the links would leave the tree through "up" and "absolute", and go round in circles
  // through "here" and "sub/back".
  auto rows = ListRows();
  std::vector<std::string> expected = {"target.txt", "deep.txt", "here",   "up",
                                       "to-file",    "dangling", "to-dir", "loop-a",
                                       "loop-b",     "absolute", ".hidden-link", "back"};
  std::vector<std::string> got;
  for (const auto& [name, row] : rows) got.push_back(name);
  EXPECT_THAT(got, UnorderedElementsAreArray(expected)) << "deep.txt once: links are not entered";
  // The path is the real folder, not a way through a link such as "to-dir".
  EXPECT_EQ(rows["deep.txt"].path, tree.Path("sub"));
  for (const auto& l : links) {
    std::string name = l.name;
    // Rows are keyed by the bare entry name, without the folder.
    if (name == "sub/back") name = "back";
    const RecordedRow& row = rows[name];
    // For example "to-file" has size 10, the length of "target.txt", and not the 12 bytes that
    // file holds; the dangling "nowhere" still has 7.
    EXPECT_EQ(row.size, static_cast<int64_t>(std::string(l.target).size()))
        << name << ": the link's own size";
    EXPECT_EQ(row.attr & kAttrLink, kAttrLink) << name;
    EXPECT_EQ(row.attr & (kAttrFolder | kAttrSystem), 0u) << name;
    // The link bit adds no letter; a leading dot in the link's own name gives H, whatever it
    // points to.
    EXPECT_EQ(AttributeLetters(row.attr), name[0] == '.' ? "H" : "") << name;
  }
  EXPECT_EQ(survey.UnreadableFolders(), 0u);
}

TEST_F(PosixSurveyTest, FifoSocketAndDeviceCarryTheSystemBit) {
  ASSERT_EQ(mkfifoat(tree.Fd(), "pipe", 0644), 0);
  // This makes a socket entry that no process is bound to, which unlike a device node needs no
  // root rights.
  ASSERT_EQ(mknodat(tree.Fd(), "socket-node", S_IFSOCK | 0644, 0), 0);
  std::vector<std::string> expected = {"pipe", "socket-node", "plain"};
  tree.File("plain", "abc");

  // A socket that is bound and listening, as a running service leaves one.
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string socket_path = tree.Path("live.sock");
  bool bound = false;
  // sun_path is a short fixed array, and the strict comparison leaves room for the closing zero
  // byte that the zeroed addr supplies. Under a long temporary path the live socket is left out
  // and the rest of the test still runs.
  if (socket_path.size() < sizeof addr.sun_path) {
    socket_path.copy(addr.sun_path, socket_path.size());
    bound = bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            listen(listener, 1) == 0;
  }
  if (bound) expected.push_back("live.sock");

  // Only a privileged process may make device nodes, so an ordinary user's run expects one entry
  // fewer.
  if (RunningAsRoot()) {
    ASSERT_EQ(mknodat(tree.Fd(), "null-device", S_IFCHR | 0666, makedev(1, 3)), 0);
    expected.push_back("null-device");
  }

  auto rows = ListRows();  // would hang on a FIFO that was opened
  // Closed only after the walk, so that the walk meets the socket while it is listening.
  close(listener);
  std::vector<std::string> got;
  for (const auto& [name, row] : rows) got.push_back(name);
  EXPECT_THAT(got, UnorderedElementsAreArray(expected));
  for (const std::string& name : expected) {
    if (name == "plain") continue;
    EXPECT_EQ(AttributeLetters(rows[name].attr), "S") << name;
    // None of these entries holds stored bytes to count, so the size must be 0.
    EXPECT_EQ(rows[name].size, 0) << name;
  }
  EXPECT_EQ(AttributeLetters(rows["plain"].attr), "");
}

}  // namespace
}  // namespace kova::test
