#pragma once
// The values of a workbook's cells: texts as a workbook's XML can carry them, dates and times as
// the serial numbers spreadsheets count in, and the widths the texts take on screen. No Qt, no
// workbook library: the rules alone, so they can be tested on their own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/local_stamp.h"

namespace kova {

// What one cell can hold, in UTF-16 units (a character outside the BMP takes two).
inline constexpr size_t kCellTextLimit = 32767;

// Appends `bytes` as the text of one cell. Each ill-formed UTF-8 sequence becomes U+FFFD; the
// characters that XML 1.0 cannot carry (the C0 controls but TAB and LF, U+FFFE, U+FFFF) and CR
// (which an XML reader turns into LF) are written in the format's escape _xHHHH_, and an "_"
// that would begin such an escape as _x005F_, so readers that decode the escapes get the name
// back whole. A text longer than a cell can hold is cut at kCellTextLimit. Returns true when
// the text was changed in any of these ways: some readers show the escapes as they are.
bool AppendCellText(std::string_view bytes, std::string& out);

// The day number of a date in the 1900 date system of spreadsheets, or nothing for a date that
// is better written as text: before 1900-03-01 (the readers disagree by a day about January and
// February 1900, which the format counts with a 29 February that never was) or not a real date.
std::optional<double> DateSerial(const LocalStamp& stamp);

// The time of day as the fraction of a day that time cells hold, or nothing for a leap second
// (23:59:60 would show as 00:00:00).
std::optional<double> TimeSerial(const LocalStamp& stamp);

// The width of a text in columns of the default font: 2 for a wide or full-width character
// (kanji, kana, full-width forms, emoji), 1 for any other. `text` is well-formed UTF-8.
size_t DisplayWidth(std::string_view text);

}  // namespace kova
