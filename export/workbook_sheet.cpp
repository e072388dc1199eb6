#include "export/workbook_sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "export/workbook_cells.h"

namespace kova {

namespace {

// Sizes of up to 15 digits are numbers; a longer one (a sparse file of a petabyte or more) is
// text, since spreadsheets show 15 significant digits and would round it.
constexpr int64_t kLargestNumberSize = 999'999'999'999'999;
constexpr double kWidestColumn = 255;  // what the format allows
// A row's XML but for the bytes of its caption and name: at the most some 410 bytes (the row
// element, two texts kept with their blanks, and the size, attributes, date and time all as
// texts of their longest).
constexpr size_t kRowRoom = 512;
// What one byte of a text can take in the XML at most: an escape _xHHHH_ for a control byte.
constexpr size_t kMostXmlPerByte = 7;

constexpr std::string_view kTextOpen = "<is><t>";
constexpr std::string_view kTextOpenPreserve = "<is><t xml:space=\"preserve\">";
constexpr std::string_view kTextClose = "</t></is></c>";

std::string_view Between(const char* begin, const char* end) {
  return {begin, static_cast<size_t>(end - begin)};
}

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// <c r="B12" s="2" t="inlineStr"> (style 0: none).
char* CellStart(char* p, char column, std::string_view row, int style, bool text) {
  p = Put(p, "<c r=\"");
  *p++ = column;
  p = Put(p, row);
  *p++ = '"';
  if (style != 0) {
    p = Put(p, " s=\"");
    *p++ = static_cast<char>('0' + style);
    *p++ = '"';
  }
  if (text) p = Put(p, " t=\"inlineStr\"");
  *p++ = '>';
  return p;
}

char* TextCell(char* p, char column, std::string_view row, int style, std::string_view xml,
               bool preserve) {
  p = CellStart(p, column, row, style, true);
  p = Put(p, preserve ? kTextOpenPreserve : kTextOpen);
  p = Put(p, xml);
  return Put(p, kTextClose);
}

char* NumberCell(char* p, char column, std::string_view row, int style, std::string_view value) {
  p = CellStart(p, column, row, style, false);
  p = Put(p, "<v>");
  p = Put(p, value);
  return Put(p, "</v></c>");
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A text that is its own cell text and XML, one column per byte: printable ASCII with nothing
// to escape. Most names are.
bool IsPlain(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c > 0x7E || c == '&' || c == '<' || c == '>') return false;
    if (c == '_' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) return false;
  }
  return true;
}

size_t Digits(int64_t v) {
  size_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// The width of a column as the format stores it: in characters of the default font's digit
// (7 pixels wide) with the 5 pixels of the cell's margins, as spreadsheets round it.
double StoredWidth(size_t characters) {
  const double width = std::min(kWidestColumn, static_cast<double>(characters + 1));
  const double pixels = std::floor(width * 7 + 0.5) + 5;
  return std::floor(pixels / 7 * 256) / 256;
}

std::string Number(double v) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

// The same view of a caption as before: the rows of one folder share it.
bool SameView(std::string_view a, std::string_view b) {
  return a.data() == b.data() && a.size() == b.size() && a.data() != nullptr;
}

std::string ColumnRef(uint64_t last_row) {
  return "A1:F" + std::to_string(last_row);
}

}  // namespace

void AppendXmlEscaped(std::string_view text, std::string& out) {
  for (;;) {
    const size_t at = text.find_first_of("&<>\"");
    out.append(text.substr(0, at));
    if (at == std::string_view::npos) return;
    switch (text[at]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += "&quot;";
    }
    text.remove_prefix(at + 1);
  }
}

void SheetText::Set(std::string_view bytes) {
  xml.clear();
  if (IsPlain(bytes)) {
    xml.assign(bytes);
    width = bytes.size();
    changed = false;
  } else {
    cell_.clear();
    changed = AppendCellText(bytes, cell_);
    width = DisplayWidth(cell_);
    AppendXmlEscaped(cell_, xml);
  }
  preserve = !xml.empty() && (IsBlank(xml.front()) || IsBlank(xml.back()));
}

bool SheetRowWriter::Row(const ResultRow& row, uint64_t row_number, Bytes& out) {
  if (!SameView(row.path, path_of_)) {
    path_of_ = row.path;
    path_.Set(row.path);
  }
  name_.Set(row.name);
  const SheetText &path = path_, &name = name_;
  char* p = out.Room(kRowRoom + path.xml.size() + name.xml.size());
  char number[24];
  const std::string_view r =
      Between(number, std::to_chars(number, std::end(number), row_number).ptr);
  p = Put(p, "<row r=\"");
  p = Put(p, r);
  p = Put(p, "\">");
  if (!path.xml.empty()) p = TextCell(p, 'A', r, 0, path.xml, path.preserve);
  if (!name.xml.empty()) p = TextCell(p, 'B', r, 0, name.xml, name.preserve);

  char value[32];
  const std::string_view size = Between(value, WriteSizeText(value, row.size));
  if (row.size <= kLargestNumberSize)
    p = NumberCell(p, 'C', r, kStyleSize, size);
  else
    p = TextCell(p, 'C', r, 0, size, false);

  char letters[8];
  const std::string_view attributes = Between(letters, WriteAttributeLetters(letters, row.attr));
  if (!attributes.empty()) p = TextCell(p, 'D', r, 0, attributes, false);

  if (const auto day = DateSerial(row.stamp)) {
    const auto serial = static_cast<int64_t>(*day);
    p = NumberCell(p, 'E', r, kStyleDate,
                   Between(value, std::to_chars(value, std::end(value), serial).ptr));
  } else {
    p = TextCell(p, 'E', r, 0, Between(value, WriteDateText(value, row.stamp)), false);
  }
  if (const auto time = TimeSerial(row.stamp)) {
    // The shortest digits that read back as the same number.
    p = NumberCell(p, 'F', r, kStyleTime,
                   Between(value, std::to_chars(value, std::end(value), *time).ptr));
  } else {
    p = TextCell(p, 'F', r, 0, Between(value, WriteTimeText(value, row.stamp)), false);
  }
  p = Put(p, "</row>");
  out.Commit(p);
  return path.changed || name.changed;
}

size_t SheetMeasure::Width(std::string_view text) {
  if (IsPlain(text)) return text.size();
  scratch_.clear();
  AppendCellText(text, scratch_);
  return DisplayWidth(scratch_);
}

void SheetMeasure::Row(const ResultRow& row) {
  if (!SameView(row.path, path_of_)) {
    path_of_ = row.path;
    path_width_ = Width(row.path);
  }
  const auto fit = [&](Column c, size_t width) {
    widths_[static_cast<int>(c)] = std::max(widths_[static_cast<int>(c)], width);
  };
  fit(Column::Path, path_width_);
  fit(Column::Name, Width(row.name));
  fit(Column::Size, Digits(row.size));  // as a number or, past 15 digits, as text
  char letters[8];
  fit(Column::Attributes, Between(letters, WriteAttributeLetters(letters, row.attr)).size());
  fit(Column::Date, 10);  // yyyy/mm/dd, or the date's text of as many characters
  fit(Column::Time, 8);   // hh:mm:ss
  most_bytes_ += kRowRoom + kMostXmlPerByte * (row.path.size() + row.name.size());
}

void AppendHeadingRow(const HeadingTexts& heads, std::string& out, ColumnWidths& widths,
                      bool& changed) {
  out += "<row r=\"1\">";
  SheetText head;
  changed = false;
  for (int c = 0; c < kColumnCount; ++c) {
    head.Set(heads[c]);
    changed |= head.changed;
    if (!head.xml.empty()) {
      char cell[64];
      char* end = CellStart(cell, static_cast<char>('A' + c), "1", kStyleBold, true);
      out.append(cell, end);
      out += head.preserve ? kTextOpenPreserve : kTextOpen;
      out += head.xml;
      out += kTextClose;
    }
    widths[c] = std::max(widths[c], head.width + 3);  // and the filter's button
  }
  out += "</row>";
}

std::string SheetHead(const SheetFrame& frame) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  xml += "<dimension ref=\"" + (frame.rows == 0 ? std::string("A1") : ColumnRef(frame.rows)) +
         "\"/>";
  xml += "<sheetViews><sheetView ";
  if (frame.first) xml += "tabSelected=\"1\" ";
  xml += "workbookViewId=\"0\">";
  if (frame.heading)
    xml += "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
           "<selection pane=\"bottomLeft\"/>";
  xml += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><cols>";
  for (int c = 0; c < kColumnCount; ++c) {
    const std::string n = std::to_string(c + 1);
    xml += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" +
           Number(StoredWidth(frame.widths[c])) + "\" customWidth=\"1\"/>";
  }
  xml += "</cols><sheetData>";
  return xml;
}

std::string SheetTail(const SheetFrame& frame) {
  std::string xml = "</sheetData>";
  if (frame.heading) xml += "<autoFilter ref=\"" + ColumnRef(frame.rows) + "\"/>";
  xml += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
         "footer=\"0.3\"/></worksheet>";
  return xml;
}

}  // namespace kova
