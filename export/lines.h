#pragma once
// The lines of the exports, as bytes: the file row line, the clipboard row line and the heading
// line, where no field is ever quoted or escaped; and the spreadsheet CSV lines, where fields are
// quoted as RFC 4180 says and no name can become a formula. Lines end with CR LF.

#include <array>
#include <string>
#include <string_view>

#include "core/result_row.h"

namespace kova {

using HeadingTexts = std::array<std::string, 6>;

// caption, separator, then each sub-item followed by CR LF, scanned: CR dropped, the first four
// LF become separators and later ones are dropped. A row with plain texts gives six fields and
// no separator at the end. Appends the line and its CR LF.
void AppendFileRowLine(const ResultRow& row, char separator, std::string& out);

// Whether the text holds CR or LF, which the line forms above rewrite.
bool HasLineBreak(std::string_view text);

// What follows the name in the line of a row without line breaks: the separator and the size,
// attribute, date and time texts, each after a separator, a last separator when `trailing` (the
// clipboard form), then CR LF. Written at `out`, which has room for kRowFieldsRoom bytes;
// returns the end.
inline constexpr size_t kRowFieldsRoom = 64;
char* WriteRowFieldsAfterName(const ResultRow& row, char separator, bool trailing, char* out);

// The same raw text with TAB as separator, every LF becoming a TAB: each line ends in TAB CR LF.
void AppendClipRowLine(const ResultRow& row, std::string& out);

// Head0 to Head5 joined by the separator, then CR LF; the texts are not scanned.
void AppendHeadingLine(const HeadingTexts& heads, char separator, std::string& out);

// The spreadsheet CSV line: the six true fields of the row joined by commas, then CR LF. A CR or
// LF in a path or name stays inside its field. A field holding a comma, a double quote, CR, LF or
// TAB, or beginning or ending with a blank, is enclosed in double quotes, inner quotes doubled.
// A path or name that a spreadsheet would run as a formula (first character =, +, -, @, TAB, CR,
// or full-width ＝ ＋ － ＠) gets a leading apostrophe inside the field. Size, date and time are
// written plain, so spreadsheets read them as numbers, dates and times. Each ill-formed UTF-8
// sequence of a path or name is written as U+FFFD; returns true when one was.
bool AppendSheetRowLine(const ResultRow& row, std::string& out);

// Head0 to Head5 as text fields of the spreadsheet CSV, by the same rules, then CR LF.
bool AppendSheetHeadingLine(const HeadingTexts& heads, std::string& out);

// One text field of the spreadsheet CSV, apostrophe and quotes included where needed; true when
// U+FFFD stands for bytes that are not valid UTF-8.
bool AppendSheetTextField(std::string_view text, std::string& out);

// Whether a text field of the spreadsheet CSV gets the leading apostrophe.
bool StartsLikeFormula(std::string_view text);

}  // namespace kova
