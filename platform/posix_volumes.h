#pragma once
// Mounted volumes from the kernel's mount table, capacities from statvfs.

#include "core/volumes.h"

namespace kova {

class PosixVolumes final : public VolumeSource {
 public:
  std::vector<Volume> List() override;
  int64_t TotalBytes(std::string_view root) override;
  int64_t FreeBytes(std::string_view root) override;
};

// The mount table's escapes (\040 for a blank) decoded.
std::string DecodeMountField(std::string_view field);
// True for file systems that hold no user files (proc, sysfs, cgroup, devpts, ...).
bool IsPseudoFileSystem(std::string_view type, std::string_view mount_point);

}  // namespace kova
