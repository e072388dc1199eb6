#pragma once
// Mounted volumes (the drives of the window's drive box) and their capacity, behind an interface
// so that tests can offer volumes that are not ready, or become ready on a retry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kova {

struct Volume {
  std::string root;  // mount point; "/" for the root volume
  std::string name;  // volume label, empty when it has none
};

class VolumeSource {
 public:
  virtual ~VolumeSource() = default;
  // Mounted volumes that hold files, ordered by root path.
  virtual std::vector<Volume> List() = 0;
  // Total and free (available to the user) bytes; -1 when the volume is not ready.
  virtual int64_t TotalBytes(std::string_view root) = 0;
  virtual int64_t FreeBytes(std::string_view root) = 0;
};

// The volume that holds `path`: the one whose root is the longest prefix at a "/" boundary.
// Empty when no volume holds it.
std::string VolumeRootOf(const std::vector<Volume>& volumes, std::string_view path);

}  // namespace kova
