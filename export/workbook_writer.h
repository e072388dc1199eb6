#pragma once
// Writes the rows of a list as an Office Open XML workbook (.xlsx), whose cells carry their
// types, so a spreadsheet reads every name as text and guesses nothing: folder, name and
// attributes as texts, the size as a number, the date and time as date and time cells.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/row_runs.h"
#include "export/export_writer.h"
#include "export/lines.h"

namespace kova {

// The rows a sheet of the format has, the heading row included when there is one.
inline constexpr size_t kSheetRows = 1048576;

struct WorkbookLayout {
  const HeadingTexts* heading = nullptr;  // null: no heading row
  std::string folder;   // the surveyed folder, named in the document properties
  std::string program;  // the program and its version, named there too
  // Smaller only in tests, so that a list of a few rows runs over into a second sheet.
  size_t rows_per_sheet = kSheetRows;
  // Called every few thousand rows while the workbook is built, on the calling thread; it may
  // throw to stop the writing (an interrupt), and nothing is handed on then.
  std::function<void()> on_rows;
};

struct WorkbookStats {
  uint64_t rows = 0;
  // Rows (the heading row included) in which a text had to change: bytes that are not UTF-8
  // written as U+FFFD, characters that a workbook holds only escaped (_xHHHH_), a text longer
  // than a cell holds.
  uint64_t changed_rows = 0;
  size_t sheets = 0;
};

// Builds the workbook in an unnamed temporary file (below $TMPDIR, else /tmp) and hands its
// bytes to `sink` in order only once it is whole: a failure before that hands on nothing. The
// sheets' rows are formatted and compressed in chunks on up to WorkerBudget() threads. Throws
// std::runtime_error with the reason; exceptions of the sink and of on_rows pass through.
WorkbookStats WriteWorkbook(const RowRuns& rows, const WorkbookLayout& layout,
                            const ByteSink& sink);
// The same for a list read a window at a time (merged from runs on disk): it is read twice,
// once to measure the columns and once to write the rows.
WorkbookStats WriteWorkbook(const ListRows& rows, const WorkbookLayout& layout,
                            const ByteSink& sink);

}  // namespace kova
