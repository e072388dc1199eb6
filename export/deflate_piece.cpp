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
  deflateReset(&z_);
  out.crc = 0;
  out.length = raw.size();
  // deflateBound() covers a whole stream; a flush adds at most a few bytes more.
  const uLong room = deflateBound(&z_, static_cast<uLong>(raw.size())) + 16;
  // Pieces are a few megabytes at most; zlib counts in unsigned int.
  if (room > std::numeric_limits<uInt>::max()) throw std::length_error("a piece too large");
  out.bytes.resize(room);
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z_.avail_in = static_cast<uInt>(raw.size());
  z_.next_out = reinterpret_cast<Bytef*>(out.bytes.data());
  z_.avail_out = static_cast<uInt>(room);
  const int r = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (z_.avail_in != 0 || r != (last ? Z_STREAM_END : Z_OK))
    throw std::runtime_error("zlib's compressor failed");
  out.bytes.resize(room - z_.avail_out);
  out.crc = static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(raw.data()), raw.size()));
}

void StreamSum::Join(const DeflatedPiece& piece) {
  crc = static_cast<uint32_t>(
      crc32_combine64(crc, piece.crc, static_cast<z_off64_t>(piece.length)));
  length += piece.length;
  compressed += piece.bytes.size();
}

}  // namespace kova
