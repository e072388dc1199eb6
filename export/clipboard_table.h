#pragma once
// The rows as an HTML table, offered on the clipboard beside the TAB text so that spreadsheet
// programs paste cells at once, without their text import dialog.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result_row.h"
#include "export/lines.h"

namespace kova {

// The longest list offered as a table. Spreadsheets prefer the table to the text when both are
// offered, and LibreOffice Calc reads about a thousand table rows a second (10,000 rows: some
// 7 s; 100,000: nearly two minutes) against 100,000 text rows in about two seconds. A longer list
// goes on the clipboard as text only, as it always did.
inline constexpr size_t kClipboardTableMaxRows = 10000;

// A whole HTML document holding one table: a heading row of Head0 to Head5 when `heading` is
// given, then one row of six cells per result row, in order. Every cell is marked as text for
// the spreadsheets that read such marks (sdnum for LibreOffice, mso-number-format for Excel), so
// no name becomes a formula and no size a number. Texts are escaped; CR LF, CR or LF in a text
// becomes a line break inside its cell, and blanks that HTML would drop or merge are kept. Each
// ill-formed UTF-8 sequence of a text is written as U+FFFD.
std::string ClipboardHtmlTable(const std::vector<ResultRow>& rows, const HeadingTexts* heading);

// The lines (the heading line, rows) holding a text that is not valid UTF-8: the clipboard,
// which takes Unicode, gets U+FFFD in them, in the table and in the text alike.
uint64_t LinesNotValidUtf8(const std::vector<ResultRow>& rows, const HeadingTexts* heading);

}  // namespace kova
