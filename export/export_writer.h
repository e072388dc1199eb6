#pragma once
// Turns the rows of a list into the bytes of an export: the optional heading line, one line per
// row, in the chosen encoding, handed on in large pieces.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/list_rows.h"
#include "core/result_row.h"
#include "core/row_runs.h"
#include "export/lines.h"

namespace kova {

enum class TextEncoding {
  Cp932,    // Shift-JIS, no byte-order mark: what Japanese spreadsheet programs open
  Utf8,     // no byte-order mark
  Utf8Bom,  // with a byte-order mark, so spreadsheet programs recognise UTF-8
};

enum class LineForm {
  File,       // fields joined by the separator, no separator at the end
  Clipboard,  // TAB after every field
  Sheet,      // the spreadsheet CSV: quoted where needed, no name read as a formula; the
              // separator is always a comma
};

struct ExportLayout {
  LineForm form = LineForm::File;
  char separator = ',';
  const HeadingTexts* heading = nullptr;  // null: no heading line
  TextEncoding encoding = TextEncoding::Utf8;
};

struct ExportStats {
  uint64_t rows = 0;
  // Lines (rows, or the heading line) in which Shift-JIS had to write "?" for a character it
  // cannot hold or for bytes that are not valid UTF-8; in the spreadsheet CSV in UTF-8, lines in
  // which U+FFFD stands for bytes that are not valid UTF-8.
  uint64_t substituted_lines = 0;
};

using ByteSink = std::function<void(std::string_view)>;

// Calls `sink` with consecutive pieces of the export, in order, on the calling thread;
// exceptions of the sink pass through, and nothing more is handed on after one. The lines of a
// long list are formatted and encoded in chunks by up to `workers` - 1 further threads (by
// default from WorkerBudget()) while the sink takes the chunks done; the bytes are the same.
ExportStats WriteExport(const std::vector<ResultRow>& rows, const ExportLayout& layout,
                        const ByteSink& sink);
ExportStats WriteExport(const std::vector<ResultRow>& rows, const ExportLayout& layout,
                        const ByteSink& sink, unsigned workers);
// The same for rows that lie in runs (rows ordered in place by folder, not laid end to end).
ExportStats WriteExport(const RowRuns& rows, const ExportLayout& layout, const ByteSink& sink,
                        unsigned workers);
// The same for a whole list read a window at a time (merged from runs on disk, say).
ExportStats WriteExport(const ListRows& rows, const ExportLayout& layout, const ByteSink& sink,
                        unsigned workers);

}  // namespace kova
