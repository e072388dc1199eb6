#pragma once
// The list of parts in a zip file, read from its central directory: what the workbook writer
// uses to check that the parts it handed to the library came out whole.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kova {

struct ZipMember {
  std::string name;
  uint64_t size = 0;  // uncompressed
};

// The parts of the zip file open on `fd`, in the order of its directory (zip64 sizes included);
// nothing when the file has no readable directory.
std::optional<std::vector<ZipMember>> ReadZipDirectory(int fd);

}  // namespace kova
