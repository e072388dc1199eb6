#pragma once
// Mounted volumes from the kernel's mount table, capacities from statvfs.

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/volumes.h"

namespace kova {

// One line of the kernel's mount table (/proc/self/mountinfo), its escapes decoded.
struct MountEntry {
  std::string mount_point;
  std::string type;    // "ext4", "squashfs", "fuse.sshfs", ...
  std::string source;  // the device or what stands for it: "/dev/sda1", "tmpfs", "host:/share"
  bool read_only = false;  // the mount or its file system is read-only
  uint64_t device = 0;     // its major:minor, as stat's st_dev gives it
};

std::vector<MountEntry> ParseMountTable(std::istream& in);

class PosixVolumes final : public VolumeSource {
 public:
  // The device (st_dev) of a folder; none when it is no folder (a file bound in, a missing one).
  using FolderDevice = std::function<std::optional<uint64_t>(const std::string& folder)>;
  static std::optional<uint64_t> StatFolderDevice(const std::string& folder);

  // The mount table, udev's label folder and the look at a mount point are parameters so that
  // tests can script them.
  explicit PosixVolumes(std::string mount_table = "/proc/self/mountinfo",
                        std::string label_folder = "/dev/disk/by-label",
                        FolderDevice folder_device = StatFolderDevice);
  std::vector<Volume> List() override;
  int64_t TotalBytes(std::string_view root) override;
  int64_t FreeBytes(std::string_view root) override;

 private:
  std::string mount_table_;
  std::string label_folder_;
  FolderDevice folder_device_;
};

// The total and free bytes of the file system that holds the open folder `folder_fd`, counted
// as TotalBytes and FreeBytes count them; false when the system cannot tell.
bool CapacityOfFolder(int folder_fd, int64_t& total, int64_t& free);

// The mount table's escapes (\040 for a blank) decoded.
std::string DecodeMountField(std::string_view field);
// True for file systems that hold no user files (proc, sysfs, cgroup, devpts, ...).
bool IsPseudoFileSystem(std::string_view type, std::string_view mount_point);
// True for read-only images mounted to be run rather than browsed: squashfs and erofs (snap
// packages, live systems, containers' layers), and any read-only mount of a loop device (an ISO
// or disk image file). A disc in a real drive (iso9660 from /dev/sr0) is not an image mount.
bool IsReadOnlyImage(const MountEntry& entry);
// The rule of the volume list: neither pseudo file systems nor read-only images.
bool HoldsUserFiles(const MountEntry& entry);

}  // namespace kova
