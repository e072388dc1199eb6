/*
 * Keeps comparison rows as length-prefixed records in a temporary file, so that a row can be
 * dropped from memory and found again by its offset. Append encodes a record into a buffer that
 * Flush writes out once it is large; reads go through ReadAt, which flushes first and decodes one
 * record. StartReading then ReadNext walk the records in the order they were appended, and ReadAt
 * may be called between those steps, since it leaves the walk's position alone.
 */
#include "core/difference_spool.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kova {

namespace {

// Numbers are stored as the 8 bytes they have in memory, which Reader::Number copies back the same
// way.
void PutNumber(std::string& out, uint64_t v) { out.append(reinterpret_cast<const char*>(&v), 8); }
void PutText(std::string& out, std::string_view t) {
  PutNumber(out, t.size());
  out.append(t);
}

// The order and widths here must match Reader::Row, as no field carries a tag. A row with four
// empty texts takes 65 bytes: four lengths, four numbers and the split flag.
void PutRow(std::string& out, const CompareRow& r) {
  PutText(out, r.path);
  PutText(out, r.name);
  PutText(out, r.path_text);
  PutText(out, r.name_text);
  PutNumber(out, static_cast<uint64_t>(r.size));
  PutNumber(out, r.attr);
  const LocalStamp& s = r.stamp;
  // One number holds the whole stamp, the second in the lowest byte and the year from bit 40 up;
  // the narrowing casts in Reader::Row cut off the higher fields.
  PutNumber(out, uint64_t{s.year} << 40 | uint64_t{s.month} << 32 | uint64_t{s.day} << 24 |
                     uint64_t{s.hour} << 16 | uint64_t{s.minute} << 8 | s.second);
  PutNumber(out, r.line);
  out.push_back(r.split_known ? 1 : 0);
}

// Holds only a reference, so the string must outlive it.
class Reader {
 public:
  explicit Reader(const std::string& b) : b_(b) {}
  uint64_t Number() {
    uint64_t v = 0;
    std::memcpy(&v, b_.data() + at_, 8);
    at_ += 8;
    return v;
  }
  void Text(std::string& t) {
    const uint64_t n = Number();
    t.assign(b_, at_, n);
    at_ += n;
  }
  void Row(CompareRow& r) {
    Text(r.path);
    Text(r.name);
    Text(r.path_text);
    Text(r.name_text);
    r.size = static_cast<int64_t>(Number());
    r.attr = static_cast<uint32_t>(Number());
    const uint64_t s = Number();
    r.stamp = LocalStamp{static_cast<uint16_t>(s >> 40), static_cast<uint8_t>(s >> 32),
                         static_cast<uint8_t>(s >> 24), static_cast<uint8_t>(s >> 16),
                         static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s)};
    r.line = Number();
    r.split_known = b_[at_++] != 0;
  }
  uint8_t Byte() { return static_cast<uint8_t>(b_[at_++]); }

 private:
  const std::string& b_;
  size_t at_ = 0;
};

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("temporary file of the comparison: ") + what + ": " +
                           std::strerror(errno));
}

void ReadExactly(int fd, char* to, size_t n, uint64_t at) {
  while (n > 0) {
    const ssize_t got = pread(fd, to, n, static_cast<off_t>(at));
    // A signal may interrupt the call before any byte has moved; the same range is then asked for
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) Fail("cannot be read");
    to += got;
    n -= static_cast<size_t>(got);
    at += static_cast<uint64_t>(got);
  }
}

constexpr size_t kBuffer = 1 << 20;

}  // namespace

DifferenceSpool::DifferenceSpool() {
  if (!file_.Create(TemporaryFolder(), nullptr)) Fail("cannot be made");
}

uint64_t DifferenceSpool::Append(uint8_t tag, uint8_t changed, const CompareRow& row,
                                 const CompareRow* old) {
  // Counts the bytes still in the buffer, so the offset stays right after a flush: with 1000
  // written and 200 buffered, the record starts at 1200.
  const uint64_t at = written_ + buffer_.size();
  const size_t start = buffer_.size();
  PutNumber(buffer_, 0);  // the length, set below
  buffer_.push_back(static_cast<char>(tag));
  buffer_.push_back(static_cast<char>(changed));
  buffer_.push_back(old != nullptr ? 1 : 0);
  PutRow(buffer_, row);
  if (old != nullptr) PutRow(buffer_, *old);
  // The length leaves out its own 8 bytes: 68 for a lone row with empty texts, so the next record
  // starts 76 further on.
  const uint64_t length = buffer_.size() - start - 8;
  std::memcpy(buffer_.data() + start, &length, 8);
  if (buffer_.size() >= kBuffer) Flush();
  return at;
}

void DifferenceSpool::Flush() {
  if (buffer_.empty()) return;
  const int fd = file_.fd();
  const char* p = buffer_.data();
  size_t n = buffer_.size();
  uint64_t at = written_;
  while (n > 0) {
    const ssize_t put = pwrite(fd, p, n, static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) Fail("cannot be written");
    p += put;
    n -= static_cast<size_t>(put);
    at += static_cast<uint64_t>(put);
  }
  // Moves only once the whole buffer is out, since partial writes are continued by the loop.
  written_ = at;
  buffer_.clear();
}

void DifferenceSpool::StartReading() {
  Flush();
  read_at_ = 0;
}

bool DifferenceSpool::Decode(const std::string& bytes, uint8_t& tag, uint8_t& changed,
                             CompareRow& row, CompareRow& old) {
  Reader r(bytes);
  tag = r.Byte();
  changed = r.Byte();
  const bool two = r.Byte() != 0;
  r.Row(row);
  // Without a second row, `old` keeps what it held before.
  if (two) r.Row(old);
  return true;
}

bool DifferenceSpool::ReadNext(uint8_t& tag, uint8_t& changed, CompareRow& row, CompareRow& old) {
  if (read_at_ >= written_) return false;
  ReadAt(read_at_, tag, changed, row, old);
  // ReadAt has just left this record in record_, so its size gives the step.
  read_at_ += 8 + record_.size();
  return true;
}

void DifferenceSpool::ReadAt(uint64_t offset, uint8_t& tag, uint8_t& changed, CompareRow& row,
                             CompareRow& old) {
  Flush();
  uint64_t length = 0;
  ReadExactly(file_.fd(), reinterpret_cast<char*>(&length), 8, offset);
  record_.resize(length);
  ReadExactly(file_.fd(), record_.data(), length, offset + 8);
  Decode(record_, tag, changed, row, old);
}

}  // namespace kova
