#include "export/lines.h"

#include <cstring>

namespace kova {

namespace {

// Two memchr scans: find_first_of would test each byte against the set one call at a time.
bool HasLineBreak(std::string_view s) {
  return std::memchr(s.data(), '\n', s.size()) != nullptr ||
         std::memchr(s.data(), '\r', s.size()) != nullptr;
}

constexpr Column kSubItems[] = {Column::Name, Column::Size, Column::Attributes, Column::Date,
                                Column::Time};

// The raw text of a row: caption, separator, each sub-item followed by CR LF.
std::string RawText(const ResultRow& row, char separator) {
  std::string raw(row.path);
  raw += separator;
  for (Column c : kSubItems) {
    row.AppendText(c, raw);
    raw += "\r\n";
  }
  return raw;
}

}  // namespace

void AppendFileRowLine(const ResultRow& row, char separator, std::string& out) {
  if (!HasLineBreak(row.path) && !HasLineBreak(row.name)) {
    // Only the caption and the name can hold line breaks: without them the scan gives the fields
    // joined by the separator.
    out.append(row.path);
    for (Column c : kSubItems) {
      out += separator;
      row.AppendText(c, out);
    }
  } else {
    int line_feeds = 0;
    for (char b : RawText(row, separator)) {
      if (b == '\r') continue;
      if (b == '\n') {
        if (line_feeds < 4) out += separator;
        ++line_feeds;
        continue;
      }
      out += b;
    }
  }
  out += "\r\n";
}

void AppendClipRowLine(const ResultRow& row, std::string& out) {
  if (!HasLineBreak(row.path) && !HasLineBreak(row.name)) {
    out.append(row.path);
    out += '\t';
    for (Column c : kSubItems) {
      row.AppendText(c, out);
      out += '\t';
    }
  } else {
    for (char b : RawText(row, '\t')) {
      if (b == '\r') continue;
      out += b == '\n' ? '\t' : b;
    }
  }
  out += "\r\n";
}

void AppendHeadingLine(const HeadingTexts& heads, char separator, std::string& out) {
  for (size_t i = 0; i < heads.size(); ++i) {
    if (i > 0) out += separator;
    out += heads[i];
  }
  out += "\r\n";
}

}  // namespace kova
