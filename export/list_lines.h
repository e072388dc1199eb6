#pragma once
// Reading back the lines that the exports write (see lines.h): a row line of each form taken
// apart into its fields, and the form of a list told from its first lines.
//
// The plain CSV and TXT lines quote nothing: a separator in a path or name is written as it is,
// a CR is dropped, and the first four LF of a row become separators (the later ones are
// dropped), so the size, attribute, date and time fields are glued together once a path or name
// holds a line break. Those fields never hold a separator, so such a line is read from the
// right: the fields and the glue show how many line breaks the path and name held. What is left
// is the path, a separator and the name, which a single separator splits; with more, the split
// is settled by the rows around the line (see list_reader.h), or not at all.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/local_stamp.h"
#include "export/export_writer.h"

namespace kova {

// The form of a list file: what the exports write, and whether a heading line comes first.
struct ListFormat {
  LineForm form = LineForm::File;
  char separator = ',';  // of the File form; the clipboard's is TAB, the sheet's a comma
  TextEncoding encoding = TextEncoding::Utf8;
  bool heading = false;
};

// "CSV", "TXT", "clipboard text" or "spreadsheet CSV", with the encoding.
std::string DescribeFormat(const ListFormat& format);

// A row line taken apart. `joined` is the path, a separator and the name as the line holds
// them; `name_at` is where the name begins in it, or npos while the split is not known.
struct ParsedLine {
  std::string joined;
  size_t name_at = std::string::npos;
  int64_t size = 0;
  uint32_t attr = 0;
  LocalStamp stamp;

  bool settled() const { return name_at != std::string::npos; }
  std::string_view path() const { return std::string_view(joined).substr(0, name_at - 1); }
  std::string_view name() const { return std::string_view(joined).substr(name_at); }
};

// A line of the File or Clipboard form, without its CR LF. False when it is not a row line.
bool ParsePlainLine(std::string_view line, LineForm form, char separator, ParsedLine& out);

// A record of the spreadsheet CSV (UTF-8, without its last CR LF): six fields, quoted as the
// writer quotes them, apostrophes that guard a formula removed. False when it is not one, or
// not as the writer would write that row.
bool ParseSheetRecord(std::string_view record, ParsedLine& out);

// The end of the record of the spreadsheet CSV that begins text[0]: the offset of its closing
// LF, or npos when text ends before it (inside quotes, a CR or LF belongs to the field).
size_t SheetRecordEnd(std::string_view text);

// The letters R, H, S and A as bits; false for any other text or another order.
bool ParseAttributeLetters(std::string_view letters, uint32_t& attr);

}  // namespace kova
