#include "export/deflate_piece.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace kova {

Deflater::Deflater(int level) {
  // Raw deflate (negative window bits): the zip file carries the CRC and sizes itself.
  const int r = deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (r == Z_MEM_ERROR) throw std::bad_alloc();
  if (r != Z_OK) throw std::runtime_error("cannot start zlib's compressor");
}

Deflater::~Deflater() { deflateEnd(&z_); }

void Deflater::Compress(std::string_view raw, bool last, DeflatedPiece& out) {
  Begin(out);
  Feed(raw);
  End(last);
}

void Deflater::Begin(DeflatedPiece& out) {
  deflateReset(&z_);
  out_ = &out;
  out.bytes.clear();
  out.crc = 0;
  out.length = 0;
}

void Deflater::Feed(std::string_view raw) {
  out_->crc = static_cast<uint32_t>(
      crc32_z(out_->crc, reinterpret_cast<const Bytef*>(raw.data()), raw.size()));
  out_->length += raw.size();
  // zlib counts its input in unsigned int: a larger text is fed in parts.
  while (!raw.empty()) {
    const size_t now = std::min<size_t>(raw.size(), std::numeric_limits<uInt>::max());
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z_.avail_in = static_cast<uInt>(now);
    Run(Z_NO_FLUSH);
    raw.remove_prefix(now);
  }
}

void Deflater::End(bool last) {
  z_.next_in = nullptr;
  z_.avail_in = 0;
  Run(last ? Z_FINISH : Z_SYNC_FLUSH);
  out_ = nullptr;
}

// Compresses until the input is taken and, for a flush, all of it is out: the output grows by
// steps, so it takes only the room the compressed bytes need.
void Deflater::Run(int flush) {
  constexpr size_t kStep = 64 << 10;
  std::string& bytes = out_->bytes;
  for (;;) {
    const size_t used = bytes.size();
    bytes.resize(used + kStep);
    z_.next_out = reinterpret_cast<Bytef*>(bytes.data() + used);
    z_.avail_out = static_cast<uInt>(kStep);
    const int r = deflate(&z_, flush);
    bytes.resize(used + kStep - z_.avail_out);
    if (r == Z_STREAM_ERROR) throw std::runtime_error("zlib's compressor failed");
    if (flush == Z_FINISH ? r == Z_STREAM_END : z_.avail_out != 0 && z_.avail_in == 0) return;
  }
}

void StreamSum::Join(const DeflatedPiece& piece) {
  crc = static_cast<uint32_t>(
      crc32_combine64(crc, piece.crc, static_cast<z_off64_t>(piece.length)));
  length += piece.length;
  compressed += piece.bytes.size();
}

}  // namespace kova
