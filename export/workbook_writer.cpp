#include "export/workbook_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/chunks_in_order.h"
#include "core/parallel.h"
#include "export/deflate_piece.h"
#include "export/growing_bytes.h"
#include "export/workbook_parts.h"
#include "export/workbook_sheet.h"
#include "export/zip_writer.h"
#include "core/scratch_file.h"

namespace kova {

namespace {

constexpr size_t kCopyPiece = 1 << 20;
// Rows formatted and compressed together by one thread: some 700 KB of XML, which compress to
// about 110 KB, the most a chunk holds while it waits to be written.
constexpr size_t kChunkRows = 2048;
// The XML a thread formats before handing it to the compressor: the chunk is never held whole
// uncompressed, which with a thread per core cost 15 MB more at the peak.
constexpr size_t kXmlBatch = 64 << 10;
// A part's XML beyond its rows (head, tail, the flushes between the chunks) stays below this.
constexpr uint64_t kZip64Margin = 64 << 20;
constexpr uint64_t kZip64Limit = 0xFFFFFFFF;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("cannot write the workbook: " + what);
}

// Rows [from, to) of the list, all in one sheet.
struct Chunk {
  size_t sheet, from, to;
};

// How the list is laid out in sheets and chunks, and what each sheet needs before its rows.
struct Plan {
  size_t list_rows_per_sheet = 0;
  std::vector<Chunk> chunks;
  std::vector<SheetFrame> frames;
  std::vector<bool> zip64;  // whether a sheet's part may pass 4 GiB
  std::string heading_row;  // the heading row's XML, when there is one
  bool heading_changed = false;
  ColumnWidths heading_widths{};
  std::vector<SheetMeasure> measured;  // each chunk's, until SetWidths

  // The chunks and sheets of a list of `n` rows; the widths come from Measure.
  Plan(size_t n, const WorkbookLayout& layout, size_t per_sheet) {
    list_rows_per_sheet = per_sheet;
    const size_t sheets = std::max<size_t>(1, (n + per_sheet - 1) / per_sheet);
    frames.resize(sheets);
    for (size_t s = 0; s < sheets; ++s) {
      const size_t from = s * per_sheet, to = std::min(n, from + per_sheet);
      for (size_t c = from; c < to; c += kChunkRows) chunks.push_back({s, c, std::min(to, c + kChunkRows)});
      SheetFrame& f = frames[s];
      f.heading = layout.heading != nullptr;
      f.first = s == 0;
      f.rows = (to - from) + (f.heading ? 1 : 0);
    }
    if (layout.heading != nullptr)
      AppendHeadingRow(*layout.heading, heading_row, heading_widths, heading_changed);
    measured.resize(chunks.size());
  }

  // The columns' widths come before the rows in a sheet's XML: the rows are measured first,
  // chunk by chunk as they come (see ForEachChunkGroup).
  void Measure(size_t first, const std::vector<RowRuns>& group, unsigned workers) {
    ParallelFor(group.size(), workers, [&](size_t i) {
      group[i].ForEach(0, group[i].size(), [&](const ResultRow& row) { measured[first + i].Row(row); });
    });
  }
  // Once every chunk is measured.
  void SetWidths() {
    std::vector<uint64_t> most_bytes(frames.size(), heading_row.size() + kZip64Margin);
    for (SheetFrame& f : frames) f.widths = heading_widths;
    for (size_t c = 0; c < chunks.size(); ++c) {
      SheetFrame& f = frames[chunks[c].sheet];
      for (int col = 0; col < kColumnCount; ++col)
        f.widths[col] = std::max(f.widths[col], measured[c].widths()[col]);
      most_bytes[chunks[c].sheet] += measured[c].most_bytes();
    }
    for (const uint64_t bytes : most_bytes) zip64.push_back(bytes >= kZip64Limit);
    std::vector<SheetMeasure>().swap(measured);
  }

  bool FirstOfSheet(size_t c) const { return c == 0 || chunks[c - 1].sheet != chunks[c].sheet; }
  bool LastOfSheet(size_t c) const {
    return c + 1 == chunks.size() || chunks[c + 1].sheet != chunks[c].sheet;
  }
};

// A chunk of rows as compressed XML, and how many of its rows had a text changed, with the
// room its rows are formatted and compressed in: a slot is made on one thread at a time, so its
// buffers and its compressor go from one chunk to the next.
struct Slot {
  DeflatedPiece piece;
  uint64_t changed_rows = 0;
  SheetRowWriter writer;
  Bytes xml;
  Deflater deflater;
};

// Reads `list` a window at a time and calls fn(first, group) for each run of whole chunks it
// has read: group[i] holds the rows of chunk first + i, valid during the call. A chunk that
// begins in one window and ends in a later one is put together from copies of its rows.
void ForEachChunkGroup(const ListRows& list, const std::vector<Chunk>& chunks,
                       const std::function<void(size_t, const std::vector<RowRuns>&)>& fn) {
  std::unique_ptr<RowWindows> windows = list.Read();
  std::vector<RowRuns> group;
  RowTable carried;  // the rows of chunk c read so far, from windows before this one
  size_t c = 0;
  while (const RowRuns* window = windows->Next()) {
    if (c == chunks.size()) break;
    const size_t m = window->size();
    size_t at = 0;
    size_t first = c;
    group.clear();
    auto chunk_size = [&] { return chunks[c].to - chunks[c].from; };
    if (!carried.empty()) {
      const size_t take = std::min(chunk_size() - carried.size(), m);
      window->ForEach(0, take, [&](const ResultRow& r) { carried.Append(r.path, r.name, r.size, r.attr, r.stamp); });
      at = take;
      if (carried.size() < chunk_size()) continue;
      group.emplace_back(carried.rows());
      ++c;
    }
    while (c < chunks.size() && chunk_size() <= m - at) {
      group.push_back(window->Slice(at, at + chunk_size()));
      at += chunk_size();
      ++c;
    }
    if (!group.empty()) fn(first, group);
    carried.Clear();
    window->ForEach(at, m, [&](const ResultRow& r) { carried.Append(r.path, r.name, r.size, r.attr, r.stamp); });
  }
  if (c != chunks.size()) Fail("the list ended before its last row");
}

void MakeRowChunk(const RowRuns& rows, const Plan& plan, size_t c, Slot& slot) {
  const Chunk& chunk = plan.chunks[c];
  const uint64_t first_row = chunk.sheet * plan.list_rows_per_sheet;
  // Row numbers count from 1, after the heading row.
  uint64_t number = chunk.from - first_row + (plan.frames[chunk.sheet].heading ? 2 : 1);
  uint64_t changed = 0;
  slot.deflater.Begin(slot.piece);
  slot.xml.Clear();
  rows.ForEach(0, rows.size(), [&](const ResultRow& row) {
    changed += slot.writer.Row(row, number++, slot.xml);
    if (slot.xml.size() >= kXmlBatch) {
      slot.deflater.Feed(slot.xml.View());
      slot.xml.Clear();
    }
  });
  slot.deflater.Feed(slot.xml.View());
  slot.deflater.End(/*last=*/false);
  slot.changed_rows = changed;
}

// Writes the sheets' parts into the zip file as their chunks come, on the calling thread.
class SheetParts {
 public:
  SheetParts(const Plan& plan, ZipWriter& zip) : plan_(plan), zip_(zip) {}

  void Open(size_t sheet) {
    const SheetFrame& frame = plan_.frames[sheet];
    zip_.BeginPart(SheetPartName(sheet + 1), plan_.zip64[sheet]);
    Add(SheetHead(frame) + plan_.heading_row, false);
  }
  void Close(size_t sheet) {
    Add(SheetTail(plan_.frames[sheet]), true);
    zip_.EndPart();
  }
  void Add(const DeflatedPiece& piece) { zip_.AddPiece(piece); }

 private:
  void Add(const std::string& xml, bool last) {
    deflater_.Compress(xml, last, piece_);
    zip_.AddPiece(piece_);
  }

  const Plan& plan_;
  ZipWriter& zip_;
  Deflater deflater_;
  DeflatedPiece piece_;
};

void CopyOut(int fd, const ByteSink& sink) {
  std::unique_ptr<char[]> piece(new char[kCopyPiece]);
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, piece.get(), kCopyPiece, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("reading it back: ") + std::strerror(errno));
    }
    if (n == 0) return;
    sink(std::string_view(piece.get(), static_cast<size_t>(n)));
    at += n;
  }
}

}  // namespace

WorkbookStats WriteWorkbook(const RowRuns& rows, const WorkbookLayout& layout,
                            const ByteSink& sink) {
  return WriteWorkbook(HeldRows(rows), layout, sink);
}

WorkbookStats WriteWorkbook(const ListRows& rows, const WorkbookLayout& layout,
                            const ByteSink& sink) {
  // A sheet with its heading row has room for one row of the list less.
  const size_t room = std::min(layout.rows_per_sheet, kSheetRows);
  const size_t list_rows_per_sheet = room - (layout.heading != nullptr ? 1 : 0);
  if (room == 0 || list_rows_per_sheet == 0) Fail("a sheet of no rows");

  const std::string folder = TemporaryFolder();
  ScratchFile file;
  std::string error;
  if (!file.Create(folder, &error)) Fail(error);

  const unsigned workers = WorkerBudget();
  Plan plan(rows.size(), layout, list_rows_per_sheet);
  ForEachChunkGroup(rows, plan.chunks, [&](size_t first, const std::vector<RowRuns>& group) {
    plan.Measure(first, group, workers);
  });
  plan.SetWidths();
  WorkbookStats stats;
  stats.rows = rows.size();
  stats.sheets = plan.frames.size();
  stats.changed_rows = plan.heading_changed;  // counted once, as the heading line of a file is

  PackageFacts facts;
  facts.sheets = plan.frames.size();
  facts.folder = layout.folder;
  facts.program = layout.program;
  if (layout.heading != nullptr)
    for (const SheetFrame& f : plan.frames) facts.filter_rows.push_back(f.rows);

  try {
    ZipWriter zip(file.fd());
    for (const PackagePart& part : PackageParts(facts)) zip.AddPart(part.name, part.xml);
    SheetParts sheets(plan, zip);
    // One slot more per helper than it can fill, so no thread waits for a slot while the
    // calling thread writes one.
    std::deque<Slot> slots(workers + 1);  // a compressor stays where it was made
    ForEachChunkGroup(rows, plan.chunks, [&](size_t first, const std::vector<RowRuns>& group) {
      MakeInOrder(
          group.size(), workers, slots.size(),
          [&](size_t i, size_t slot) { MakeRowChunk(group[i], plan, first + i, slots[slot]); },
          [&](size_t i, size_t slot) {
            const size_t c = first + i;
            const size_t sheet = plan.chunks[c].sheet;
            if (plan.FirstOfSheet(c)) sheets.Open(sheet);
            sheets.Add(slots[slot].piece);
            stats.changed_rows += slots[slot].changed_rows;
            if (plan.LastOfSheet(c)) sheets.Close(sheet);
            if (layout.on_rows) layout.on_rows();
          });
    });
    if (plan.chunks.empty()) {  // an empty list still gets its sheet
      sheets.Open(0);
      sheets.Close(0);
    }
    zip.Finish();
  } catch (const ZipWriteError& e) {
    Fail("its temporary files could not be written (" + folder + ": " +
         std::strerror(e.error != 0 ? e.error : EIO) + ")");
  }
  CopyOut(file.fd(), sink);
  return stats;
}

}  // namespace kova
