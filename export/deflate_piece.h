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

// The level the workbook's parts are compressed at. On the 347 MB sheet of a million rows, on
// one thread: level 2 gives 50.4 MB in the time of level 1 (54.3 MB), level 3 49.0 MB in a third
// more time, the default 6 42.9 MB in three times the time.
inline constexpr int kDeflateLevel = 2;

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
