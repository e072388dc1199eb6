// Volumes from the kernel's mount table and their capacity from statvfs.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "core/capacity.h"
#include "core/volumes.h"
#include "platform/posix_volumes.h"
#include "tests/core/temp_tree.h"

namespace kova::test {
namespace {

TEST(DecodeMountField, Table) {
  struct {
    std::string field;
    std::string decoded;
  } cases[] = {{"/", "/"},
               {"/mnt/usb", "/mnt/usb"},
               {"/mnt/my\\040disk", "/mnt/my disk"},
               {"/mnt/tab\\011here", "/mnt/tab\there"},
               {"/mnt/lf\\012here", "/mnt/lf\nhere"},
               {"/mnt/back\\134slash", "/mnt/back\\slash"},
               {"/mnt/end\\040", "/mnt/end "},
               {"\\040\\040", "  "},
               {"/mnt/\\346\\227\\245", "/mnt/\xe6\x97\xa5"},  // octal escapes of UTF-8 bytes
               {"/mnt/\xe6\x97\xa5", "/mnt/\xe6\x97\xa5"},      // bytes as they are
               {"/mnt/short\\04", "/mnt/short\\04"},             // not a full escape
               {"/mnt/not\\089", "/mnt/not\\089"},               // 8 is not an octal digit
               {"/mnt/trailing\\", "/mnt/trailing\\"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(DecodeMountField(c.field), c.decoded) << c.field;
}

TEST(IsPseudoFileSystem, Table) {
  struct {
    const char* type;
    const char* mount_point;
    bool pseudo;
  } cases[] = {{"proc", "/proc", true},          {"sysfs", "/sys", true},
               {"cgroup2", "/sys/fs/cgroup", true}, {"devpts", "/dev/pts", true},
               {"tmpfs", "/run/user/1000", true}, {"tmpfs", "/dev/shm", true},
               {"ext4", "/", false},             {"ext4", "/home", false},
               {"vfat", "/media/usb", false},    {"tmpfs", "/tmp", false},
               {"ext4", "/running", false},      {"ext4", "/devices", false},
               {"ext4", "/system", false},       {"overlay", "/", false},
               {"nfs4", "/mnt/share", false},    {"fuse.sshfs", "/mnt/remote", false},
               {"vfat", "/run/media/alice/STICK", false},  // where udisks mounts on many systems
               {"tmpfs", "/run/media", true},    {"ext4", "/run/mediax/a", true}};
  for (const auto& c : cases)
    EXPECT_EQ(IsPseudoFileSystem(c.type, c.mount_point), c.pseudo)
        << c.type << " on " << c.mount_point;
}

TEST(PosixVolumes, ListsFolderVolumesInRootOrder) {
  PosixVolumes volumes;
  std::vector<Volume> list = volumes.List();
  ASSERT_FALSE(list.empty());
  for (size_t i = 0; i < list.size(); ++i) {
    struct stat st;
    ASSERT_EQ(stat(list[i].root.c_str(), &st), 0) << list[i].root;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << list[i].root;
    EXPECT_EQ(list[i].root.front(), '/') << list[i].root;
    EXPECT_FALSE(IsPseudoFileSystem("", list[i].root)) << list[i].root;
    if (i > 0) {
      EXPECT_LT(list[i - 1].root, list[i].root);
    }
  }
  TempTree tree;
  EXPECT_NE(VolumeRootOf(list, tree.Path()), "") << "some volume holds the temporary folder";
}

TEST(PosixVolumes, CapacityOfAFolderAndOfNoFolder) {
  PosixVolumes volumes;
  TempTree tree;
  int64_t total = DriveTotalBytes(volumes, tree.Path());
  int64_t free = DriveFreeBytes(volumes, tree.Path());
  EXPECT_GT(total, 0);
  EXPECT_GE(free, 0);
  EXPECT_LE(free, total);
  EXPECT_EQ(DriveTotalBytes(volumes, tree.Path("missing")), -1);
  EXPECT_EQ(DriveFreeBytes(volumes, tree.Path("missing")), -1);
}

}  // namespace
}  // namespace kova::test
