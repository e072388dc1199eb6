#pragma once
// Pieces of one deflate stream compressed apart: each piece is raw deflate ending on a byte
// boundary (a sync flush), the last ending the stream, so pieces compressed on different threads
// and written one after another read as a single stream. Each piece carries its CRC-32 and
// length, which join into those of the whole.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kova {

// The level the workbook's parts are compressed at. Level 1 against the default 6 on the sheet
// of a million rows: a file 30% larger for a fifth of the time (see the workbook benchmark).
inline constexpr int kDeflateLevel = 1;

struct DeflatedPiece {
  std::string bytes;    // compressed
  uint32_t crc = 0;     // CRC-32 of the uncompressed bytes
  uint64_t length = 0;  // uncompressed
};

// One compressor, used again for piece after piece so its tables are allocated once.
class Deflater {
 public:
  explicit Deflater(int level = kDeflateLevel);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Compresses `raw` into `out` (replacing what it held), as a piece that stands on its own:
  // nothing refers back to earlier pieces. `last` ends the stream.
  void Compress(std::string_view raw, bool last, DeflatedPiece& out);

  // The same fed in parts, so the uncompressed bytes need not be held whole: Begin(), Feed()
  // as often as needed, End().
  void Begin(DeflatedPiece& out);
  void Feed(std::string_view raw);
  void End(bool last);

 private:
  void Run(int flush);

  z_stream z_{};
  DeflatedPiece* out_ = nullptr;
};

// The CRC and length of a stream so far, to which pieces are joined in order.
struct StreamSum {
  uint32_t crc = 0;
  uint64_t length = 0;
  uint64_t compressed = 0;

  void Join(const DeflatedPiece& piece);
};

}  // namespace kova
