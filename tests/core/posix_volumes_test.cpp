// Volumes from the kernel's mount table and their capacity from statvfs.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/capacity.h"
#include "core/volumes.h"
#include "platform/posix_volumes.h"
#include "tests/core/temp_tree.h"

namespace kova::test {
namespace {

// The kernel writes a blank, tab, line feed or backslash in a mount field as a backslash and three
// octal digits: \040 is 4 * 8 = 32, a blank, and \134 is 64 + 24 + 4 = 92, the backslash itself.
// Anything that does not make a full escape stays as it stands. The doubled backslashes in the
// table are C++ spelling for one.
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

// Neither type nor place decides alone: tmpfs is pseudo on /run/user/1000 but not on /tmp. Places
// match by whole path parts, so /running, /devices and /system do not fall under /run, /dev and
// /sys. Below /run, only what lies inside /run/media can be a user's volume, and /run/mediax does
// not count as that.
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

TEST(ParseMountTable, FieldsDecodedAndReadOnlyFromEitherOptionList) {
  std::istringstream table(
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
      "29 28 0:26 / /mnt/my\\040disk ro,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
      "30 28 7:3 / /snap/core/17 ro,nodev,relatime shared:9 - squashfs /dev/loop3 ro\n"
      "31 28 7:4 / /mnt/image rw,relatime - iso9660 /dev/loop4 ro,nojoliet\n"
      "not a mount table line\n"
      "32 28 0:40 / /mnt/no-dash rw ext4 /dev/vdb rw\n");
  std::vector<MountEntry> e = ParseMountTable(table);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].mount_point, "/");
  EXPECT_EQ(e[0].type, "ext4");
  EXPECT_EQ(e[0].source, "/dev/vda");
  EXPECT_FALSE(e[0].read_only);
  EXPECT_EQ(e[1].mount_point, "/mnt/my disk") << "optional fields before the dash are skipped";
  EXPECT_EQ(e[1].type, "vfat");
  EXPECT_TRUE(e[1].read_only) << "a read-only mount of a writable file system";
  EXPECT_EQ(e[2].source, "/dev/loop3");
  EXPECT_TRUE(e[2].read_only);
  EXPECT_TRUE(e[3].read_only) << "a file system read-only in itself, mounted rw";
  EXPECT_EQ(e[0].device, makedev(254, 0));
  EXPECT_EQ(e[1].device, makedev(0, 26));
}

// Several mounts on one point: the one listed is the one whose device the mount point shows,
// wherever the table lists it; with no device to tell, the last (mounted over the others).
TEST(PosixVolumes, OfSeveralMountsOnAPointTheOneOfItsDeviceIsListed) {
  TempTree tree;
  tree.Folder("labels");
  const std::string table =
      // A tmpfs moved onto the point of an mqueue: the kernel lists the visible tmpfs first.
      "40 1 0:50 / /mnt/moved rw - tmpfs tmpfs rw\n"
      "41 1 0:30 / /mnt/moved rw - mqueue mqueue rw\n"
      // The other way round: the mqueue is what the point shows.
      "42 1 0:51 / /mnt/covered rw - tmpfs tmpfs rw\n"
      "43 1 0:31 / /mnt/covered rw - mqueue mqueue rw\n"
      // A squashfs over an ext4, the point's device neither of theirs: the last one decides.
      "44 1 254:2 / /mnt/subvolume rw - ext4 /dev/vdc rw\n"
      "45 1 7:5 / /mnt/subvolume ro - squashfs /dev/loop5 ro\n"
      // A writable disk moved onto a point that held an image.
      "46 1 254:3 / /mnt/disk rw - ext4 /dev/vdd rw\n"
      "47 1 7:6 / /mnt/disk ro - squashfs /dev/loop6 ro\n"
      // Only pseudo file systems: never looked at.
      "48 1 0:32 / /mnt/pseudo rw - proc proc rw\n"
      "49 1 0:33 / /mnt/pseudo rw - sysfs sysfs rw\n";
  std::ofstream(tree.Path("mountinfo")) << table;
  const std::map<std::string, uint64_t> devices = {
      {"/mnt/moved", makedev(0, 50)},    {"/mnt/covered", makedev(0, 31)},
      {"/mnt/subvolume", makedev(0, 99)}, {"/mnt/disk", makedev(254, 3)},
      {"/mnt/pseudo", makedev(0, 33)}};
  std::vector<std::string> looked_at;
  PosixVolumes volumes(tree.Path("mountinfo"), tree.Path("labels"),
                       [&](const std::string& folder) -> std::optional<uint64_t> {
                         looked_at.push_back(folder);
                         auto it = devices.find(folder);
                         if (it == devices.end()) return std::nullopt;
                         return it->second;
                       });
  std::vector<std::string> roots;
  for (const Volume& v : volumes.List()) roots.push_back(v.root);
  EXPECT_EQ(roots, (std::vector<std::string>{"/mnt/disk", "/mnt/moved"}));
  EXPECT_EQ(std::count(looked_at.begin(), looked_at.end(), "/mnt/pseudo"), 0);
}

// A read-only mount counts as an image in two ways: by a type made for packed images, such as
// squashfs, even from /dev/sr0, or by a source that is a loop device, whatever the type. The loop
// name must be /dev/loop and a number, so /dev/loopback fails. An ISO 9660 disc is an image from
// /dev/loop0 but a user's volume from /dev/sr0.
TEST(IsReadOnlyImage, Table) {
  struct {
    // Filled by position in the table: mount point, type, source, read-only.
    MountEntry entry;
    bool image;
  } cases[] = {
      {{"/snap/core22/1380", "squashfs", "/dev/loop3", true}, true},  // a snap package
      {{"/snap/firefox/4", "fuse.squashfuse", "squashfuse", true}, true},  // snaps in containers
      {{"/snap/lxd/9", "fuse.snapfuse", "snapfuse", true}, true},
      {{"/run/live/rootfs", "squashfs", "/dev/sr0", true}, true},  // a live system's image
      {{"/usr/lib/x", "erofs", "/dev/loop9", true}, true},
      {{"/rofs", "cramfs", "/dev/mtdblock0", true}, true},
      {{"/mnt/iso", "iso9660", "/dev/loop0", true}, true},  // an ISO file, mounted
      {{"/mnt/img", "ext4", "/dev/loop12", true}, true},    // a disk image, read-only
      {{"/mnt/img", "ext4", "/dev/loop12", false}, false},  // a writable image holds user files
      {{"/media/cdrom0", "iso9660", "/dev/sr0", true}, false},  // a disc in a real drive
      {{"/media/alice/DVD", "udf", "/dev/sr1", true}, false},
      {{"/mnt/usb", "vfat", "/dev/sdb1", true}, false},  // a stick mounted read-only
      {{"/", "ext4", "/dev/vda", false}, false},
      {{"/mnt/share", "nfs4", "host:/export", true}, false},
      {{"/mnt/x", "ext4", "/dev/loopback", true}, false},  // not a loop device's name
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsReadOnlyImage(c.entry), c.image)
        << c.entry.type << " from " << c.entry.source << " on " << c.entry.mount_point;
}

// A mount table written here, its mount points folders of a temporary tree.
TEST(PosixVolumes, ListsOnlyScriptedMountsThatHoldUserFiles) {
  TempTree tree;
  for (const char* f : {"root", "home", "snap", "snap/core", "iso", "cdrom", "usb stick",
                        "ro-image", "rw-image", "hidden", "labels", "dev", "proc-like"})
    tree.Folder(f);
  tree.File("bound-file");
  // A plain file stands in for the device node, which only root could make; the mount table below
  // names its path as the source of the stick.
  tree.File("dev/sdb1");
  // Labels are links named after the label and pointing at the device. The name on disk holds the
  // four characters \x20 for the blank, which must come out as "STICK ONE".
  tree.Link("labels/STICK\\x20ONE", tree.Path("dev/sdb1"));
  const std::string t = tree.Path();
  auto escaped = [](std::string path) {  // as the kernel writes a blank
    // The search ends because the replacement text holds no blank itself.
    for (size_t i; (i = path.find(' ')) != std::string::npos;) path.replace(i, 1, "\\040");
    return path;
  };
  // The stream is a temporary that closes at the end of this statement, so the whole table is on
  // disk before List reads it.
  std::ofstream(tree.Path("mountinfo"))
      << "1 0 254:0 / " << t << "/root rw,relatime - ext4 /dev/vda rw\n"
      << "2 1 254:1 / " << t << "/home rw,relatime - ext4 /dev/vdb rw\n"
      << "3 1 0:21 / " << t << "/proc-like rw - proc proc rw\n"
      << "4 1 7:1 / " << t << "/snap/core ro,nodev - squashfs /dev/loop1 ro\n"
      << "5 1 7:2 / " << t << "/iso ro - iso9660 /dev/loop2 ro\n"
      << "6 1 11:0 / " << t << "/cdrom ro - iso9660 /dev/sr0 ro\n"
      << "7 1 8:17 / " << escaped(t + "/usb stick") << " rw shared:3 - vfat " << t
      << "/dev/sdb1 rw\n"
      << "8 1 7:3 / " << t << "/ro-image ro - ext4 /dev/loop3 ro\n"
      << "9 1 7:4 / " << t << "/rw-image rw - ext4 /dev/loop4 rw\n"
      << "10 1 254:2 / " << t << "/hidden rw - ext4 /dev/vdc rw\n"
      << "11 1 7:5 / " << t << "/hidden ro - squashfs /dev/loop5 ro\n"  // mounted over it
      << "12 1 254:0 /f " << t << "/bound-file rw - ext4 /dev/vda rw\n"
      << "13 1 254:3 / " << t << "/gone rw - ext4 /dev/vdd rw\n";  // no such folder

  PosixVolumes volumes(tree.Path("mountinfo"), tree.Path("labels"));
  std::vector<Volume> list = volumes.List();
  std::vector<std::string> roots;
  for (const Volume& v : list) roots.push_back(v.root);
  // Five of thirteen mounts remain, sorted by root and not in table order. Dropped are the proc
  // type, the three read-only images, the file system under "hidden" together with the squashfs
  // mounted over it, the mount on a plain file and the one whose folder does not exist. The disc
  // in /dev/sr0 stays although it is read-only.
  EXPECT_EQ(roots, (std::vector<std::string>{t + "/cdrom", t + "/home", t + "/root",
                                             t + "/rw-image", t + "/usb stick"}));
  for (const Volume& v : list)
    EXPECT_EQ(v.name, v.root == t + "/usb stick" ? "STICK ONE" : "") << v.root;

  PosixVolumes no_table(tree.Path("missing"), tree.Path("labels"));
  // A mount table that cannot be opened gives an empty list, not an error.
  EXPECT_TRUE(no_table.List().empty());
}

TEST(PosixVolumes, ListsFolderVolumesInRootOrder) {
  // Without arguments the machine's real mounts are listed, so the checks below hold only rules
  // true on any system, not fixed names.
  PosixVolumes volumes;
  std::vector<Volume> list = volumes.List();
  ASSERT_FALSE(list.empty());
  for (size_t i = 0; i < list.size(); ++i) {
    struct stat st;
    ASSERT_EQ(stat(list[i].root.c_str(), &st), 0) << list[i].root;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << list[i].root;
    EXPECT_EQ(list[i].root.front(), '/') << list[i].root;
    // With an empty type, the mount point alone has to decide.
    EXPECT_FALSE(IsPseudoFileSystem("", list[i].root)) << list[i].root;
    if (i > 0) {
      // Strictly less checks two rules at once: the list is sorted, and no root appears twice.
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
  // A failure is -1, so it can be told from a full volume, where 0 bytes free is a true answer.
  EXPECT_EQ(DriveTotalBytes(volumes, tree.Path("missing")), -1);
  EXPECT_EQ(DriveFreeBytes(volumes, tree.Path("missing")), -1);
}

}  // namespace
}  // namespace kova::test
