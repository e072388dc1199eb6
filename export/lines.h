#pragma once
// The lines of the exports, as bytes: the file row line, the clipboard row line and the heading
// line. No field is ever quoted or escaped; lines end with CR LF.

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

// The same raw text with TAB as separator, every LF becoming a TAB: each line ends in TAB CR LF.
void AppendClipRowLine(const ResultRow& row, std::string& out);

// Head0 to Head5 joined by the separator, then CR LF; the texts are not scanned.
void AppendHeadingLine(const HeadingTexts& heads, char separator, std::string& out);

}  // namespace kova
