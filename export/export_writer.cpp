#include "export/export_writer.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/chunks_in_order.h"
#include "core/parallel.h"
#include "core/text_encoding.h"
#include "export/growing_bytes.h"

namespace kova {

namespace {

constexpr size_t kPiece = 1 << 20;
// Rows formatted together by one worker: about a quarter of a megabyte of lines, so the chunks
// held at once add little to the peak memory of a run.
constexpr size_t kChunkRows = 2048;

// Formats rows (or the heading line) in the layout's form and encoding.
//
// The line of a row whose caption and name hold no line break (nearly all) is written straight
// into the output: caption, separator, name, then the fields, all ASCII. In Shift-JIS the
// caption and the name are encoded apart, which gives the bytes of encoding the whole line, since
// an ASCII separator ends any UTF-8 sequence; the rows of one folder share their caption, whose
// encoding is kept from one row to the next. Other rows, and the spreadsheet form, go through
// the line functions and are encoded whole.
class LineMaker {
 public:
  explicit LineMaker(const ExportLayout& layout)
      : layout_(layout),
        separator_(layout.form == LineForm::Clipboard ? '\t' : layout.separator),
        cp932_(layout.encoding == TextEncoding::Cp932) {
    // The Shift-JIS table is made on first use, some 20 ms of asking ICU: not for UTF-8.
    if (cp932_) encoder_.emplace();
  }

  // Appends the row's line to `out`; true when Shift-JIS had to write "?", or the sheet U+FFFD.
  bool Row(const ResultRow& row, Bytes& out) {
    if (layout_.form == LineForm::Sheet || !CaptionOf(row.path).plain || HasLineBreak(row.name))
      return Whole(row, out);
    const CaptionBytes& caption = caption_;
    char* p = out.Room(caption.bytes.size() + 1 + row.name.size() + kRowFieldsRoom);
    std::memcpy(p, caption.bytes.data(), caption.bytes.size());
    p += caption.bytes.size();
    *p++ = separator_;
    if (!row.name.empty()) std::memcpy(p, row.name.data(), row.name.size());
    bool substituted = caption.substituted;
    p += cp932_ ? encoder_->EncodeInPlace(p, row.name.size(), substituted) : row.name.size();
    p = WriteRowFieldsAfterName(row, separator_, layout_.form == LineForm::Clipboard, p);
    out.Commit(p);
    return substituted;
  }

  bool Heading(Bytes& out) {
    line_.clear();
    bool replaced = false;  // U+FFFD written in the sheet
    if (layout_.form == LineForm::Sheet)
      replaced = AppendSheetHeadingLine(*layout_.heading, line_);
    else
      AppendHeadingLine(*layout_.heading, separator_, line_);
    const bool substituted = cp932_ ? encoder_->EncodeTail(line_, 0) : replaced;
    out.Append(line_);
    return substituted;
  }

 private:
  struct CaptionBytes {
    const char* data = nullptr;
    size_t size = 0;
    bool plain = false;        // no line break
    bool substituted = false;  // Shift-JIS wrote "?"
    std::string bytes;         // as written
  };

  // The caption of the last row, made again when the row's caption is stored elsewhere.
  const CaptionBytes& CaptionOf(std::string_view path) {
    if (path.data() == caption_.data && path.size() == caption_.size && caption_.data != nullptr)
      return caption_;
    caption_.data = path.data();
    caption_.size = path.size();
    caption_.plain = !HasLineBreak(path);
    caption_.substituted = false;
    caption_.bytes.assign(path);
    if (cp932_ && caption_.plain) caption_.substituted = encoder_->EncodeTail(caption_.bytes, 0);
    return caption_;
  }

  bool Whole(const ResultRow& row, Bytes& out) {
    line_.clear();
    bool replaced = false;  // U+FFFD written in the sheet
    switch (layout_.form) {
      case LineForm::File: AppendFileRowLine(row, separator_, line_); break;
      case LineForm::Clipboard: AppendClipRowLine(row, line_); break;
      case LineForm::Sheet: replaced = AppendSheetRowLine(row, line_); break;
    }
    const bool substituted = cp932_ ? encoder_->EncodeTail(line_, 0) : replaced;
    out.Append(line_);
    return substituted;
  }

  const ExportLayout& layout_;
  const char separator_;
  const bool cp932_;
  CaptionBytes caption_;
  std::string line_;
  std::optional<Cp932Encoder> encoder_;  // only for Shift-JIS
};

// The first bytes: the byte-order mark and the heading line, as asked.
ExportStats Preamble(const ExportLayout& layout, Bytes& out) {
  ExportStats stats;
  if (layout.encoding == TextEncoding::Utf8Bom) out.Append("\xEF\xBB\xBF");
  if (layout.heading != nullptr) {
    LineMaker maker(layout);
    stats.substituted_lines += maker.Heading(out);
  }
  return stats;
}

// The rows' lines appended to `out` (which may hold bytes before them), handed on whenever a
// piece is full; what is left stays in `out`. Returns the lines with substitutions.
uint64_t WriteOnOneThread(const RowRuns& rows, LineMaker& maker, Bytes& out,
                          const ByteSink& sink) {
  uint64_t substituted = 0;
  rows.ForEach(0, rows.size(), [&](const ResultRow& row) {
    substituted += maker.Row(row, out);
    if (out.size() >= kPiece) {
      sink(out.View());
      out.Clear();
    }
  });
  return substituted;
}

ExportStats WriteOnOneThread(const RowRuns& rows, const ExportLayout& layout,
                             const ByteSink& sink) {
  Bytes out;
  out.Room(kPiece + 4096);
  ExportStats stats = Preamble(layout, out);
  LineMaker maker(layout);
  stats.substituted_lines += WriteOnOneThread(rows, maker, out, sink);
  if (out.size() > 0) sink(out.View());
  stats.rows = rows.size();
  return stats;
}

// Chunks of rows formatted by the pool's threads and the calling thread, which hands them to
// the sink in order (see MakeInOrder). Each slot keeps its own line maker: a slot is formatted
// on one thread at a time, and its maker keeps the caption of the rows it formatted last.
uint64_t WriteChunks(const RowRuns& rows, const ExportLayout& layout, const ByteSink& sink,
                     unsigned workers) {
  struct Slot {
    explicit Slot(const ExportLayout& layout) : maker(layout) {}
    LineMaker maker;
    Bytes bytes;
    uint64_t substituted = 0;
  };
  // One slot more per helper than it can fill, so that no thread waits for a slot while the
  // calling thread hands one on.
  std::deque<Slot> slots;  // a line maker stays where it was made
  for (unsigned i = 0; i <= workers; ++i) slots.emplace_back(layout);
  uint64_t substituted = 0;
  MakeInOrder(
      (rows.size() + kChunkRows - 1) / kChunkRows, workers, slots.size(),
      [&](size_t c, size_t s) {
        Slot& slot = slots[s];
        slot.bytes.Clear();
        slot.substituted = 0;
        rows.ForEach(c * kChunkRows, std::min(rows.size(), (c + 1) * kChunkRows),
                     [&](const ResultRow& row) { slot.substituted += slot.maker.Row(row, slot.bytes); });
      },
      [&](size_t, size_t s) {
        sink(slots[s].bytes.View());
        substituted += slots[s].substituted;
      });
  return substituted;
}

}  // namespace

ExportStats WriteExport(const std::vector<ResultRow>& rows, const ExportLayout& layout,
                        const ByteSink& sink) {
  return WriteExport(rows, layout, sink, WorkerBudget());
}

ExportStats WriteExport(const std::vector<ResultRow>& rows, const ExportLayout& layout,
                        const ByteSink& sink, unsigned workers) {
  return WriteExport(RowRuns(rows), layout, sink, workers);
}

ExportStats WriteExport(const RowRuns& rows, const ExportLayout& layout, const ByteSink& sink,
                        unsigned workers) {
  if (workers <= 1 || rows.size() < 2 * kChunkRows) return WriteOnOneThread(rows, layout, sink);
  Bytes first;
  ExportStats stats = Preamble(layout, first);
  if (first.size() > 0) sink(first.View());
  stats.substituted_lines += WriteChunks(rows, layout, sink, workers);
  stats.rows = rows.size();
  return stats;
}

ExportStats WriteExport(const ListRows& rows, const ExportLayout& layout, const ByteSink& sink,
                        unsigned workers) {
  // The preamble once, then each window as the rows in memory are written: on this thread
  // where it is small, else in chunks on the pool.
  Bytes out;
  out.Room(kPiece + 4096);
  ExportStats stats = Preamble(layout, out);
  LineMaker maker(layout);
  std::unique_ptr<RowWindows> windows = rows.Read();
  while (const RowRuns* window = windows->Next()) {
    if (workers <= 1 || window->size() < 2 * kChunkRows) {
      stats.substituted_lines += WriteOnOneThread(*window, maker, out, sink);
    } else {
      if (out.size() > 0) sink(out.View());
      out.Clear();
      stats.substituted_lines += WriteChunks(*window, layout, sink, workers);
    }
    stats.rows += window->size();
  }
  if (out.size() > 0) sink(out.View());
  return stats;
}

}  // namespace kova
