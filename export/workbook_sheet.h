#pragma once
// The XML of a workbook's sheets: rows of a list formatted straight into a buffer, with no
// allocation per cell, the widths their texts need, and the XML before and after the rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result_row.h"
#include "export/growing_bytes.h"
#include "export/lines.h"

namespace kova {

// The styles of styles.xml the cells name.
enum CellStyle { kStyleBold = 1, kStyleSize = 2, kStyleDate = 3, kStyleTime = 4 };

using ColumnWidths = std::array<size_t, kColumnCount>;

// One text of a cell, as the sheet's XML holds it, with its width on screen and whether it had
// to change (see AppendCellText).
struct SheetText {
  std::string xml;
  size_t width = 0;
  bool changed = false;
  bool preserve = false;  // begins or ends with a blank, which a reader must keep

  void Set(std::string_view bytes);

 private:
  std::string cell_;  // the cell's text before the XML escapes
};

// Formats rows of the list into the XML of a sheet, keeping the caption of the last folder.
class SheetRowWriter {
 public:
  // Appends the row numbered `row_number` (from 1) to `out`; true when a text had to change.
  bool Row(const ResultRow& row, uint64_t row_number, Bytes& out);

 private:
  SheetText path_, name_;
  std::string_view path_of_;  // the caption path_ was made from
};

// What the columns of a sheet need before its rows are written: the widths of their texts, and
// an upper bound of the bytes of the rows' XML.
class SheetMeasure {
 public:
  void Row(const ResultRow& row);
  const ColumnWidths& widths() const { return widths_; }
  uint64_t most_bytes() const { return most_bytes_; }

 private:
  size_t Width(std::string_view text);

  ColumnWidths widths_{};
  uint64_t most_bytes_ = 0;
  std::string_view path_of_;  // the caption path_width_ is of
  size_t path_width_ = 0;
  std::string scratch_;
};

// The heading row, bold; its widths are the texts' and the filter button's.
void AppendHeadingRow(const HeadingTexts& heads, std::string& out, ColumnWidths& widths,
                      bool& changed);

struct SheetFrame {
  uint64_t rows = 0;  // in the sheet, the heading row included
  bool heading = false;
  bool first = false;  // the sheet shown when the workbook opens
  ColumnWidths widths{};
};

// The XML before the first row and after the last.
std::string SheetHead(const SheetFrame& frame);
std::string SheetTail(const SheetFrame& frame);

// A text escaped for XML element content or a quoted attribute.
void AppendXmlEscaped(std::string_view text, std::string& out);

}  // namespace kova
