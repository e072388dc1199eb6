#include "core/sorted_runs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/collation.h"
#include "core/ordering.h"
#include "core/text_pool.h"

namespace kova {

namespace {

// Bytes gathered before a write: few system calls, little memory.
constexpr size_t kWriteBuffer = 4u << 20;
// A piece ends after this many bytes of rows, so a folder of millions of files is written
// without its rows being held apart first.
constexpr size_t kPieceBytes = 64u << 10;
// Rows merged into one window: a writer's chunks for all its threads, a few MB of texts.
constexpr size_t kWindowRows = 65536;
// Bytes of one varint at most.
constexpr size_t kMaxVarint = 10;
constexpr size_t kStampBytes = 7;

void PutVarint(std::string& out, uint64_t v) {
  char bytes[kMaxVarint];
  size_t n = 0;
  while (v >= 0x80) {
    bytes[n++] = static_cast<char>(v | 0x80);
    v >>= 7;
  }
  bytes[n++] = static_cast<char>(v);
  out.append(bytes, n);
}

uint64_t ZigZag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t UnZigZag(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

void PutRow(std::string& out, const ResultRow& row) {
  PutVarint(out, row.name.size());
  out.append(row.name);
  PutVarint(out, ZigZag(row.size));
  PutVarint(out, row.attr);
  const LocalStamp& t = row.stamp;
  const char stamp[kStampBytes] = {static_cast<char>(t.year & 0xFF), static_cast<char>(t.year >> 8),
                                   static_cast<char>(t.month),        static_cast<char>(t.day),
                                   static_cast<char>(t.hour),         static_cast<char>(t.minute),
                                   static_cast<char>(t.second)};
  out.append(stamp, kStampBytes);
}

bool SameText(std::string_view a, std::string_view b) {
  return (a.data() == b.data() && a.size() == b.size()) || a == b;
}

}  // namespace

SortedRuns::SortedRuns(std::string folder, uint64_t read_room)
    : folder_(std::move(folder)), read_room_(read_room) {}

SortedRuns::~SortedRuns() = default;

void SortedRuns::Fail(const std::string& what, int error) const {
  throw SpillError(what + " " + folder_ + ": " + std::strerror(error));
}

void SortedRuns::Write(const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(file_.fd(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("cannot write a temporary file in", n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<size_t>(n);
  }
  written_ += bytes.size();
}

void SortedRuns::AddRun(const RowRuns& rows) {
  if (!made_) {
    if (!file_.Create(folder_, nullptr)) Fail("cannot make a temporary file in", errno);
    made_ = true;
  }
  const uint64_t begin = written_;
  std::string out;
  out.reserve(kWriteBuffer + kPieceBytes + 4096);
  std::string piece;
  piece.reserve(kPieceBytes + 4096);
  std::string_view path;
  uint64_t count = 0;
  auto end_piece = [&] {
    if (count == 0) return;
    PutVarint(out, path.size());
    out.append(path);
    PutVarint(out, count);
    out.append(piece);
    piece.clear();
    count = 0;
    if (out.size() >= kWriteBuffer) {
      Write(out);
      out.clear();
    }
  };
  rows.ForEach(0, rows.size(), [&](const ResultRow& row) {
    if (!SameText(row.path, path)) end_piece();
    path = row.path;
    PutRow(piece, row);
    ++count;
    if (piece.size() >= kPieceBytes) end_piece();
  });
  end_piece();
  if (!out.empty()) Write(out);
  bounds_.push_back({begin, written_});
  rows_ += rows.size();
}

// The runs read back a buffer at a time each and merged into windows of rows.
class SortedRuns::Merge final : public RowWindows {
 public:
  Merge(const SortedRuns& runs) : runs_(runs) {
    const uint64_t room = runs.read_room_ / std::max<uint64_t>(1, runs.bounds_.size());
    chunk_ = static_cast<size_t>(std::clamp<uint64_t>(room, 64u << 10, 4u << 20));
    cursors_.resize(runs.bounds_.size());
    for (size_t r = 0; r < cursors_.size(); ++r) {
      Cursor& c = cursors_[r];
      c.run = r;
      c.at = runs.bounds_[r].begin;
      c.end = runs.bounds_[r].end;
      if (NextPiece(c)) heap_.push_back(r);
    }
    std::make_heap(heap_.begin(), heap_.end(), ByPiece());
    rows_.resize(kWindowRows);
  }

  const RowRuns* Next() override {
    texts_.Clear();
    path_stored_ = false;
    size_t n = 0;
    while (n < kWindowRows && (!group_.empty() || !heap_.empty())) {
      if (group_.empty()) TakeGroup();
      if (group_.size() == 1)
        n = CopyPiece(cursors_[group_[0]], n);
      else
        n = MergeGroup(n);
    }
    // A group not done yet goes on in the next window.
    if (n == 0) return nullptr;
    window_.Clear();
    window_.Add(std::span<const ResultRow>(rows_.data(), n));
    return &window_;
  }

 private:
  struct Cursor {
    size_t run = 0;
    uint64_t at = 0, end = 0;  // what is still to be read of the run in the file
    std::string buf;
    size_t pos = 0;            // buf[pos, size) is read and not yet taken
    std::string path;          // the piece's
    uint64_t left = 0;         // rows left in the piece
    bool has_head = false;     // head holds the piece's next row, its name in head_name
    ResultRow head;
    std::string head_name;
  };

  // Orders the heap so that its front is the run whose piece comes first: by path, then by
  // run (an earlier run's rows first where a folder lies in several).
  struct Later {
    const Merge* merge = nullptr;
    bool operator()(size_t a, size_t b) const;
  };
  Later ByPiece() const { return {this}; }

  // At least `n` bytes are in the buffer (fewer only at the run's end).
  void Ensure(Cursor& c, size_t n) {
    if (c.buf.size() - c.pos >= n) return;
    c.buf.erase(0, c.pos);
    c.pos = 0;
    while (c.buf.size() < n && c.at < c.end) {
      const size_t have = c.buf.size();
      const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max(n - have, chunk_), c.end - c.at));
      c.buf.resize(have + want);
      const ssize_t got = pread(runs_.file_.fd(), c.buf.data() + have, want, static_cast<off_t>(c.at));
      if (got < 0 && errno == EINTR) {
        c.buf.resize(have);
        continue;
      }
      if (got <= 0) runs_.Fail("cannot read back a temporary file in", got < 0 ? errno : EIO);
      c.buf.resize(have + static_cast<size_t>(got));
      c.at += static_cast<uint64_t>(got);
    }
  }
  bool AtEnd(Cursor& c) const { return c.pos == c.buf.size() && c.at == c.end; }
  [[noreturn]] void Broken() const { runs_.Fail("a temporary file was changed in", EIO); }

  uint64_t Varint(Cursor& c) {
    Ensure(c, kMaxVarint);
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (c.pos == c.buf.size()) Broken();
      const auto b = static_cast<uint8_t>(c.buf[c.pos++]);
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return v;
    }
    Broken();
  }
  std::string_view Bytes(Cursor& c, uint64_t n) {
    Ensure(c, n);
    if (c.buf.size() - c.pos < n) Broken();
    std::string_view s(c.buf.data() + c.pos, n);
    c.pos += n;
    return s;
  }

  // Reads the head of the run's next piece; false at the run's end.
  bool NextPiece(Cursor& c) {
    if (AtEnd(c)) return false;
    c.path.assign(Bytes(c, Varint(c)));
    c.left = Varint(c);
    if (c.left == 0) Broken();
    return true;
  }

  // Reads the piece's next row; keep(name) stores its name, which is valid only until the
  // buffer is read again, and gives the view the row holds.
  template <typename Keep>
  void ReadRow(Cursor& c, ResultRow& row, Keep&& keep) {
    row.name = keep(Bytes(c, Varint(c)));
    row.size = UnZigZag(Varint(c));
    row.attr = static_cast<uint32_t>(Varint(c));
    const std::string_view t = Bytes(c, kStampBytes);
    row.stamp.year = static_cast<uint16_t>(static_cast<uint8_t>(t[0]) | static_cast<uint8_t>(t[1]) << 8);
    row.stamp.month = static_cast<uint8_t>(t[2]);
    row.stamp.day = static_cast<uint8_t>(t[3]);
    row.stamp.hour = static_cast<uint8_t>(t[4]);
    row.stamp.minute = static_cast<uint8_t>(t[5]);
    row.stamp.second = static_cast<uint8_t>(t[6]);
  }
  void Peek(Cursor& c) {
    if (c.has_head) return;
    ReadRow(c, c.head, [&](std::string_view name) {
      c.head_name.assign(name);
      return std::string_view(c.head_name);
    });
    c.head.path = c.path;
    c.has_head = true;
  }

  // One row taken off `c`; false once its folder ends here (the run ended, or its next piece is
  // of another folder), true when the folder goes on.
  bool Advance(Cursor& c) {
    if (--c.left > 0) return true;
    const std::string folder = std::move(c.path);
    if (!NextPiece(c)) return false;
    return c.path == folder;
  }

  // The runs whose pieces are of the folder that comes next, in the order of the runs.
  void TakeGroup() {
    std::pop_heap(heap_.begin(), heap_.end(), ByPiece());
    group_.push_back(heap_.back());
    heap_.pop_back();
    const std::string& path = cursors_[group_[0]].path;
    while (!heap_.empty() && cursors_[heap_.front()].path == path) {
      std::pop_heap(heap_.begin(), heap_.end(), ByPiece());
      group_.push_back(heap_.back());
      heap_.pop_back();
    }
    path_stored_ = false;
  }

  // Back to the heap, with its next folder, once its rows of this one are taken.
  void Leave(size_t r) {
    heap_.push_back(r);
    std::push_heap(heap_.begin(), heap_.end(), ByPiece());
  }

  // The folder's path, stored once in each window.
  std::string_view WindowPath(const Cursor& c) {
    if (!path_stored_) path_in_window_ = texts_.Store(c.path);
    path_stored_ = true;
    return path_in_window_;
  }

  // The folder's rows of the one run that holds it, up to the window's end.
  size_t CopyPiece(Cursor& c, size_t n) {
    const std::string_view path = WindowPath(c);
    while (n < kWindowRows) {
      ResultRow& row = rows_[n++];
      if (c.has_head) {
        row = c.head;
        row.name = texts_.Store(c.head_name);
        c.has_head = false;
      } else {
        ReadRow(c, row, [&](std::string_view name) { return texts_.Store(name); });
      }
      row.path = path;
      if (!Advance(c)) {
        group_.clear();
        if (c.left > 0) Leave(c.run);
        return n;
      }
    }
    return n;
  }

  // The folder's rows of several runs, merged by their sub-item texts, up to the window's end.
  size_t MergeGroup(size_t n) {
    const std::string_view path = WindowPath(cursors_[group_[0]]);
    while (n < kWindowRows && group_.size() > 1) {
      size_t best = 0;
      Peek(cursors_[group_[0]]);
      for (size_t g = 1; g < group_.size(); ++g) {
        Peek(cursors_[group_[g]]);
        // An earlier run wins a tie: group_ is in the order of the runs.
        if (CompareBySubItems(cursors_[group_[g]].head, cursors_[group_[best]].head, 0) < 0)
          best = g;
      }
      Cursor& c = cursors_[group_[best]];
      ResultRow& row = rows_[n++];
      row = c.head;
      row.name = texts_.Store(c.head_name);
      row.path = path;
      c.has_head = false;
      if (!Advance(c)) {
        group_.erase(group_.begin() + static_cast<std::ptrdiff_t>(best));
        if (c.left > 0) Leave(c.run);
      }
    }
    return n;
  }

  const SortedRuns& runs_;
  size_t chunk_;
  std::vector<Cursor> cursors_;
  std::vector<size_t> heap_;   // runs with rows left, outside the group
  std::vector<size_t> group_;  // runs whose rows of the folder being merged are not all taken
  std::string_view path_in_window_;
  bool path_stored_ = false;
  std::vector<ResultRow> rows_;
  TextPool texts_;
  RowRuns window_;
};

bool SortedRuns::Merge::Later::operator()(size_t a, size_t b) const {
  const int order = JaCollator().Compare(merge->cursors_[a].path, merge->cursors_[b].path);
  return order != 0 ? order > 0 : a > b;
}

std::unique_ptr<RowWindows> SortedRuns::Read() const { return std::make_unique<Merge>(*this); }

}  // namespace kova
