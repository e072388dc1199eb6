/*
 * Finds the end record at the back of the zip file, then walks the directory it points to and
 * returns a map from part name to bytes.
 */
#pragma once
// Reads the parts of a zip file held in memory, for tests that look inside a workbook.

#include <zlib.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace kova::test {

// Little-endian: the bytes 34 12 give 0x1234, as the loop starts at the highest. at() throws past
// the end, so a truncated file raises an exception.
inline uint64_t Le(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
  return v;
}

// Every part by name, uncompressed (stored or deflated parts, without zip64).
inline std::map<std::string, std::string> ZipParts(const std::string& zip) {
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) throw std::runtime_error("no end record");
  const uint64_t entries = Le(zip, end + 10, 2);
  size_t at = Le(zip, end + 16, 4);
  std::map<std::string, std::string> parts;
  for (uint64_t e = 0; e < entries; ++e) {
    const uint64_t method = Le(zip, at + 10, 2);
    const uint64_t packed = Le(zip, at + 20, 4), size = Le(zip, at + 24, 4);
    const size_t name_size = Le(zip, at + 28, 2), extra = Le(zip, at + 30, 2),
                 comment = Le(zip, at + 32, 2);
    const uint64_t local = Le(zip, at + 42, 4);
    const std::string name = zip.substr(at + 46, name_size);
    // The lengths come from the local header, since its extra field may differ from the
    // directory's.
    const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    std::string out(size, '\0');
    if (method == 0) {
      out = zip.substr(data, packed);
    } else {
      z_stream z{};
      // Negative window bits mean raw deflate, without the zlib header and checksum, as zip files
      // hold it.
      inflateInit2(&z, -MAX_WBITS);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
      z.avail_in = static_cast<uInt>(packed);
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(size);
      const int r = inflate(&z, Z_FINISH);
      inflateEnd(&z);
      // Also reached when the data unpacks to more than the size in the directory.
      if (r != Z_STREAM_END) throw std::runtime_error("cannot inflate " + name);
    }
    parts[name] = out;
    at += 46 + name_size + extra + comment;
  }
  return parts;
}

}  // namespace kova::test
