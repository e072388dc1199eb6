/*
 * Streams deflated parts into a zip archive, building the headers as byte strings and tracking the
 * append position in at_. BeginPart, then AddPiece for each piece, then EndPart must run in that
 * order, one part at a time, because the last two work on the newest entry; AddPart runs the whole
 * sequence itself. The entries gathered on the way hold the offsets and sums from which Finish
 * builds the directory, so it comes last, after the final EndPart.
 */
#include "export/zip_writer.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <stdexcept>

namespace kova {

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint16_t kZip64Field = 0x0001;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kVersion = 20, kVersion64 = 45;  // 2.0 for deflate, 4.5 for zip64
constexpr uint16_t kMadeOnUnix = 3 << 8;
constexpr uint32_t kMarker32 = 0xFFFFFFFF;
constexpr uint16_t kMarker16 = 0xFFFF;
// Offsets of the CRC in a local header; the sizes follow it.
constexpr size_t kLocalCrcAt = 14, kLocalHeaderSize = 30;

// Little-endian fields appended to a record.
class Record {
 public:
  Record& U16(uint64_t v) { return Put(v, 2); }
  Record& U32(uint64_t v) { return Put(v, 4); }
  Record& U64(uint64_t v) { return Put(v, 8); }
  Record& Text(std::string_view s) {
    bytes.append(s);
    return *this;
  }
  std::string bytes;

 private:
  Record& Put(uint64_t v, int n) {
    // Lowest byte first, so 0x04034b50 is stored as 50 4b 03 04. Bits above the field's width are
    // dropped silently; callers choose markers or zip64 fields before a value gets too wide.
    for (int i = 0; i < n; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
};

}  // namespace

ZipWriter::ZipWriter(int fd, uint64_t zip64_from) : fd_(fd), zip64_from_(zip64_from) {
  // The parts carry the time the file was written, in the local time of MS-DOS dates.
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) != nullptr && local.tm_year >= 80) {
    // Seconds are kept in steps of two to fit five bits: 13:45:30 gives 13 << 11 | 45 << 5 | 15 =
    // 28079.
    dos_time_ = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    dos_date_ = static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 |
                                      local.tm_mday);
  } else {
    dos_date_ = 1 << 5 | 1;  // 1980-01-01
  }
}

void ZipWriter::Write(std::string_view bytes) {
  WriteAt(at_, bytes);
  at_ += bytes.size();
}

// Leaves at_ alone, so EndPart can patch an earlier header without disturbing where the next bytes
// are appended.
void ZipWriter::WriteAt(uint64_t offset, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so it is reported as a full disk instead of
    // looping for ever.
    if (n <= 0) throw ZipWriteError{n < 0 ? errno : ENOSPC};
    done += static_cast<size_t>(n);
  }
}

void ZipWriter::AddPart(const std::string& name, std::string_view bytes) {
  // The limit is tested against the input plus an eighth and 64 bytes, as deflate can enlarge data
  // that does not compress: 1000 bytes count as 1189.
  BeginPart(name, Large(bytes.size() + bytes.size() / 8 + 64));
  deflater_.Compress(bytes, true, scratch_);
  AddPiece(scratch_);
  EndPart();
}

void ZipWriter::BeginPart(const std::string& name, bool may_pass_zip64) {
  Entry e;
  e.name = name;
  // Taken before the header is written, since Write moves at_ on.
  e.offset = at_;
  e.zip64_local = may_pass_zip64;
  Record r;
  r.U32(kLocalSignature).U16(may_pass_zip64 ? kVersion64 : kVersion).U16(0).U16(kDeflated);
  r.U16(dos_time_).U16(dos_date_);
  r.U32(0).U32(may_pass_zip64 ? kMarker32 : 0).U32(may_pass_zip64 ? kMarker32 : 0);  // later
  // The 20 bytes are the extra field's 4-byte heading and two 64-bit sizes.
  r.U16(name.size()).U16(may_pass_zip64 ? 20 : 0).Text(name);
  if (may_pass_zip64) r.U16(kZip64Field).U16(16).U64(0).U64(0);  // later
  Write(r.bytes);
  entries_.push_back(std::move(e));
}

void ZipWriter::AddPiece(const DeflatedPiece& piece) {
  Write(piece.bytes);
  entries_.back().sum.Join(piece);
}

void ZipWriter::EndPart() {
  const Entry& e = entries_.back();
  Record r;
  r.U32(e.sum.crc);
  if (e.zip64_local) {
    WriteAt(e.offset + kLocalCrcAt, r.bytes);
    Record sizes;
    sizes.U64(e.sum.length).U64(e.sum.compressed);
    // Skips the fixed header, the name and the extra field's heading. Here the uncompressed size
    // comes first, the reverse of the 32-bit fields.
    WriteAt(e.offset + kLocalHeaderSize + e.name.size() + 4, sizes.bytes);
    return;
  }
  // A part that was not expected to be so large has no room for its sizes in its header.
  if (Large(e.sum.length) || Large(e.sum.compressed))
    throw std::runtime_error("a part of the zip file grew past 4 GiB unforeseen");
  r.U32(e.sum.compressed).U32(e.sum.length);
  WriteAt(e.offset + kLocalCrcAt, r.bytes);
}

bool ZipWriter::EntryNeedsZip64(const Entry& e) const {
  return e.zip64_local || Large(e.sum.length) || Large(e.sum.compressed) || Large(e.offset);
}

void ZipWriter::Finish() {
  const uint64_t directory_at = at_;
  for (const Entry& e : entries_) {
    const bool zip64 = EntryNeedsZip64(e);
    Record r;
    r.U32(kEntrySignature).U16(kMadeOnUnix | (zip64 ? kVersion64 : kVersion));
    r.U16(zip64 ? kVersion64 : kVersion).U16(0).U16(kDeflated).U16(dos_time_).U16(dos_date_);
    r.U32(e.sum.crc);
    r.U32(zip64 ? kMarker32 : e.sum.compressed).U32(zip64 ? kMarker32 : e.sum.length);
    r.U16(e.name.size()).U16(zip64 ? 28 : 0).U16(0);  // name, extra field, comment
    r.U16(0).U16(0).U32(0100644u << 16);  // disk, internal and external attributes
    r.U32(zip64 ? kMarker32 : e.offset).Text(e.name);
    // All three values go in even if just one is large, because all three 32-bit fields above then
    // hold the marker: 4 + 24 = 28 bytes.
    if (zip64) r.U16(kZip64Field).U16(24).U64(e.sum.length).U64(e.sum.compressed).U64(e.offset);
    Write(r.bytes);
  }
  const uint64_t directory_size = at_ - directory_at;
  const uint64_t entries = entries_.size();
  // A count of 65535 equals the marker itself, so 65534 is the most the plain end record can
  // state.
  const bool zip64 = entries >= kMarker16 || Large(directory_at) || Large(directory_size) ||
                     Large(at_);
  Record end;
  if (zip64) {
    const uint64_t end64_at = at_;
    // The 44 counts the bytes of this record after its size field.
    end.U32(kEnd64Signature).U64(44).U16(kMadeOnUnix | kVersion64).U16(kVersion64);
    end.U32(0).U32(0).U64(entries).U64(entries).U64(directory_size).U64(directory_at);
    end.U32(kEnd64LocatorSignature).U32(0).U64(end64_at).U32(1);
  }
  end.U32(kEndSignature).U16(0).U16(0);
  end.U16(zip64 ? kMarker16 : entries).U16(zip64 ? kMarker16 : entries);
  end.U32(zip64 ? kMarker32 : directory_size).U32(zip64 ? kMarker32 : directory_at).U16(0);
  Write(end.bytes);
}

}  // namespace kova
