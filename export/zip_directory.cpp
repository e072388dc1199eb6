/*
 * Finds a zip file's end record by searching its tail, takes the place and size of the central
 * directory from it or from the zip64 record, then walks the directory entry by entry into names
 * and uncompressed sizes. Reads go through ReadAt at explicit offsets, so the descriptor's file
 * position is neither used nor moved. A directory entry that is cut short or lacks its signature
 * gives nullopt rather than a partial list.
 */
#include "export/zip_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kova {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEndSize = 22, kEnd64LocatorSize = 20, kEnd64Size = 56, kEntrySize = 46;

// Little-endian, built from the highest byte down: 34 12 gives 0x12, then 0x12 << 8 | 0x34 =
// 0x1234. At most 8 bytes fit the result.
uint64_t Le(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Loops because pread may return less than asked; reaching the end of the file before n bytes is a
// failure.
bool ReadAt(int fd, uint64_t offset, size_t n, std::string& out) {
  out.resize(n);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = pread(fd, out.data() + done, n - done, static_cast<off_t>(offset + done));
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

const unsigned char* U(const std::string& s, size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

}  // namespace

std::optional<std::vector<ZipMember>> ReadZipDirectory(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < kEndSize) return std::nullopt;
  const auto file_size = static_cast<uint64_t>(st.st_size);
  // The end record is the last 22 bytes but for a comment of up to 64 KiB.
  const uint64_t tail_size = std::min<uint64_t>(file_size, kEndSize + 0xFFFF);
  std::string tail;
  if (!ReadAt(fd, file_size - tail_size, tail_size, tail)) return std::nullopt;
  size_t end = std::string::npos;
  // Starts at the last place a whole record fits and goes down to 0, so the match nearest the
  // file's end wins. A 22-byte file tests only index 0.
  for (size_t i = tail_size - kEndSize + 1; i-- > 0;)
    if (Le(U(tail, i), 4) == kEndSignature) {
      end = i;
      break;
    }
  if (end == std::string::npos) return std::nullopt;
  uint64_t entries = Le(U(tail, end + 10), 2);
  uint64_t dir_size = Le(U(tail, end + 12), 4);
  uint64_t dir_offset = Le(U(tail, end + 16), 4);
  const uint64_t end_offset = file_size - tail_size + end;
  // The locator sits directly before the end record. Without one the 32-bit values above stand;
  // with one, the zip64 record must be readable and replaces all three.
  if (end_offset >= kEnd64LocatorSize) {
    std::string locator;
    if (ReadAt(fd, end_offset - kEnd64LocatorSize, kEnd64LocatorSize, locator) &&
        Le(U(locator), 4) == kEnd64LocatorSignature) {
      std::string end64;
      if (!ReadAt(fd, Le(U(locator, 8), 8), kEnd64Size, end64) ||
          Le(U(end64), 4) != kEnd64Signature)
        return std::nullopt;
      entries = Le(U(end64, 32), 8);
      dir_size = Le(U(end64, 40), 8);
      dir_offset = Le(U(end64, 48), 8);
    }
  }
  if (dir_offset + dir_size > file_size) return std::nullopt;
  std::string dir;
  if (!ReadAt(fd, dir_offset, dir_size, dir)) return std::nullopt;

  std::vector<ZipMember> members;
  size_t at = 0;
  for (uint64_t e = 0; e < entries; ++e) {
    if (at + kEntrySize > dir.size() || Le(U(dir, at), 4) != kEntrySignature) return std::nullopt;
    uint64_t size = Le(U(dir, at + 24), 4);
    const size_t name_size = Le(U(dir, at + 28), 2);
    const size_t extra_size = Le(U(dir, at + 30), 2);
    const size_t comment_size = Le(U(dir, at + 32), 2);
    const size_t name_at = at + kEntrySize, extra_at = name_at + name_size;
    if (extra_at + extra_size + comment_size > dir.size()) return std::nullopt;
    // This value marks a size kept in the extra data, a run of fields each with a 2-byte id, a
    // 2-byte length n and n bytes.
    if (size == 0xFFFFFFFF) {
      // The zip64 field holds the uncompressed size first.
      for (size_t x = extra_at; x + 4 <= extra_at + extra_size;) {
        const uint64_t id = Le(U(dir, x), 2), n = Le(U(dir, x + 2), 2);
        if (id == 1 && n >= 8 && x + 4 + 8 <= extra_at + extra_size) size = Le(U(dir, x + 4), 8);
        x += 4 + n;
      }
    }
    members.push_back({dir.substr(name_at, name_size), size});
    at = extra_at + extra_size + comment_size;
  }
  return members;
}

}  // namespace kova
