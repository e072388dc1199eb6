#pragma once
// Writes a zip file to a descriptor: parts compressed with deflate, each a local header, its
// data and, once the part is complete, its CRC and sizes written back into that header; then
// the central directory. Where a part, or an offset, passes 4 GiB the zip64 fields are used.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/deflate_piece.h"

namespace kova {

// A write to the file failed; `error` is the errno.
struct ZipWriteError {
  int error;
};

class ZipWriter {
 public:
  // Writes at the start of `fd`, which must be seekable (pwrite). Sizes from `zip64_from` on
  // need the zip64 fields: smaller only in tests.
  explicit ZipWriter(int fd, uint64_t zip64_from = 0xFFFFFFFF);

  // A part whose bytes are all there: compressed and written whole.
  void AddPart(const std::string& name, std::string_view bytes);

  // A part written piece by piece. `may_pass_zip64` says whether its sizes can reach the zip64
  // limit: the local header then has room for 64-bit sizes.
  void BeginPart(const std::string& name, bool may_pass_zip64);
  void AddPiece(const DeflatedPiece& piece);  // the pieces of one stream, in order
  void EndPart();

  // Writes the central directory; nothing may be added after it.
  void Finish();

 private:
  struct Entry {
    std::string name;
    uint64_t offset = 0;
    StreamSum sum;
    bool zip64_local = false;
  };

  void Write(std::string_view bytes);
  void WriteAt(uint64_t offset, std::string_view bytes);
  bool Large(uint64_t v) const { return v >= zip64_from_; }
  bool EntryNeedsZip64(const Entry& e) const;

  int fd_;
  uint64_t zip64_from_;
  uint64_t at_ = 0;
  uint16_t dos_time_ = 0, dos_date_ = 0;
  std::vector<Entry> entries_;
  Deflater deflater_;
  DeflatedPiece scratch_;
};

}  // namespace kova
