#include "export/clipboard_table.h"

#include "core/text_encoding.h"

namespace kova {

namespace {

// The cell's number format "@" (text) for LibreOffice; the sheet-wide style below does the same
// for Excel.
constexpr char kCellOpen[] = "<td sdnum=\"1041;0;@\">";
constexpr char kHeadOpen[] = "<th sdnum=\"1041;0;@\">";

constexpr char kPrologue[] =
    "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
    "<style>td,th{mso-number-format:\"\\@\";}</style></head><body><table>\r\n";
constexpr char kEpilogue[] = "</table></body></html>\r\n";

// HTML merges runs of blanks and drops them at the ends of a cell: such blanks are written as
// no-break spaces, which spreadsheets paste as plain blanks.
bool BlankWouldBeLost(std::string_view text, size_t i) {
  return i == 0 || i + 1 == text.size() || text[i - 1] == ' ' || text[i + 1] == ' ';
}

// Bytes that may need more than themselves in a cell; runs of other bytes are copied whole.
constexpr bool IsSpecial(unsigned char b) {
  return b == '&' || b == '<' || b == '>' || b == '"' || b == '\t' || b == '\r' || b == '\n' ||
         b == ' ';
}

void AppendCellText(std::string_view text, std::string& out) {
  // The document says UTF-8: each ill-formed sequence is written as U+FFFD, as the text beside
  // it reaches the clipboard.
  std::string well_formed;
  if (!IsValidUtf8(text)) {
    AppendWellFormedUtf8(text, well_formed);
    text = well_formed;
  }
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const char b = text[i];
    if (!IsSpecial(static_cast<unsigned char>(b))) continue;
    if (b == ' ' && !BlankWouldBeLost(text, i)) continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (b) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') run = ++i + 1;  // CR LF: one line break
        out += "<br>";
        break;
      case '\n': out += "<br>"; break;
      default: out += "&nbsp;"; break;  // a blank HTML would merge or drop
    }
  }
  out.append(text, run, std::string_view::npos);
}

void AppendCell(const char* open, std::string_view text, const char* close, std::string& out) {
  out += open;
  AppendCellText(text, out);
  out += close;
}

}  // namespace

uint64_t LinesNotValidUtf8(const std::vector<ResultRow>& rows, const HeadingTexts* heading) {
  uint64_t lines = 0;
  if (heading != nullptr)
    for (const std::string& h : *heading)
      if (!IsValidUtf8(h)) {
        ++lines;
        break;
      }
  for (const ResultRow& row : rows) lines += !IsValidUtf8(row.path) || !IsValidUtf8(row.name);
  return lines;
}

std::string ClipboardHtmlTable(const std::vector<ResultRow>& rows, const HeadingTexts* heading) {
  std::string out = kPrologue;
  // The markup of a row alone is about 170 bytes: one allocation instead of a string of them.
  out.reserve(out.size() + (rows.size() + 1) * 240);
  if (heading != nullptr) {
    out += "<tr>";
    for (const std::string& h : *heading) AppendCell(kHeadOpen, h, "</th>", out);
    out += "</tr>\r\n";
  }
  std::string text;
  for (const ResultRow& row : rows) {
    out += "<tr>";
    AppendCell(kCellOpen, row.path, "</td>", out);
    AppendCell(kCellOpen, row.name, "</td>", out);
    for (Column c : {Column::Size, Column::Attributes, Column::Date, Column::Time}) {
      text.clear();
      row.AppendText(c, text);
      AppendCell(kCellOpen, text, "</td>", out);
    }
    out += "</tr>\r\n";
  }
  out += kEpilogue;
  return out;
}

}  // namespace kova
