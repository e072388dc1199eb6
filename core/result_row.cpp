/*
 * Turns a row's values into text and keeps a list's rows together with the texts they view. The
 * calls that return a string fill a fresh one through the appending calls, while the Write
 * functions put characters at a bare pointer, add no terminator and leave the room to the caller.
 * RowTable's rows are views into its own pool or into adopted ones, so they stay readable only as
 * long as those pools keep the texts.
 */
#include "core/result_row.h"

#include <bit>
#include <cstring>

namespace kova {

void ResultRow::AppendText(Column c, std::string& out) const {
  switch (c) {
    case Column::Path: out.append(path); break;
    case Column::Name: out.append(name); break;
    case Column::Size: AppendSizeText(out, size); break;
    case Column::Attributes: out.append(AttributeLetters(attr)); break;
    case Column::Date: stamp.AppendDate(out); break;
    case Column::Time: stamp.AppendTime(out); break;
  }
}

std::string ResultRow::Text(Column c) const {
  std::string s;
  AppendText(c, s);
  return s;
}

void ResultRow::AppendSubItemText(std::string& out) const {
  out.append(name);
  out.append("\r\n");
  AppendSubItemTail(out);
}

void ResultRow::AppendSubItemTail(std::string& out) const {
  for (Column c : {Column::Size, Column::Attributes, Column::Date, Column::Time}) {
    AppendText(c, out);
    out.append("\r\n");
  }
}

namespace {

// "00" to "99", so that two digits cost one look-up.
struct DigitPairs {
  // The pair for n starts at 2 * n: 47 lies at 94 and 95, with no terminator after it.
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kPairs;

inline char* Two(char* out, unsigned v) {  // the last two decimal digits of v
  std::memcpy(out, kPairs.text + 2 * (v % 100), 2);
  return out + 2;
}

}  // namespace

// The magnitude is taken in unsigned arithmetic, so the lowest int64_t, which has no positive
// counterpart, does not overflow.
char* WriteSizeText(char* out, int64_t size) {
  // The digits counted first, then written from the right, two at a time, in place.
  uint64_t v = size < 0 ? 0 - static_cast<uint64_t>(size) : static_cast<uint64_t>(size);
  if (size < 0) *out++ = '-';
  // Zero has to leave here: its bit width of 0 would count no digits, and the last write below
  // would land before `out`.
  if (v < 10) {
    *out++ = static_cast<char>('0' + v);
    return out;
  }
  static constexpr uint64_t kPowers[20] = {
      1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000,
      100000000000, 1000000000000, 10000000000000, 100000000000000, 1000000000000000,
      10000000000000000, 100000000000000000, 1000000000000000000, 10000000000000000000u};
  // Digits of a number of b bits: b * log10(2) (1233 / 4096), or one more.
  unsigned digits = static_cast<unsigned>(std::bit_width(v)) * 1233 >> 12;
  // 999 and 1000 both have 10 bits, so both start from 3; only 1000 reaches kPowers[3] and gets a
  // fourth digit.
  digits += v >= kPowers[digits];
  char* const end = out + digits;
  char* d = end;
  while (v >= 100) {
    d -= 2;
    std::memcpy(d, kPairs.text + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10)
    std::memcpy(d - 2, kPairs.text + 2 * v, 2);
  else
    d[-1] = static_cast<char>('0' + v);
  return end;
}

char* WriteDateText(char* out, const LocalStamp& s) {
  out = Two(out, s.year / 100u);
  out = Two(out, s.year % 100u);
  *out++ = '/';
  out = Two(out, s.month);
  *out++ = '/';
  return Two(out, s.day);
}

char* WriteTimeText(char* out, const LocalStamp& s) {
  out = Two(out, s.hour);
  *out++ = ':';
  out = Two(out, s.minute);
  *out++ = ':';
  return Two(out, s.second);
}

std::string ResultRow::SubItemText() const {
  std::string s;
  AppendSubItemText(s);
  return s;
}

std::string_view RowTable::InternPath(std::string_view path) {
  // Rows of one folder usually come in runs; the map catches the rest.
  if (!last_stored_path_.empty() && path == last_stored_path_) return last_stored_path_;
  auto it = paths_.find(path);
  std::string_view stored;
  if (it != paths_.end()) {
    stored = it->second;
  } else {
    stored = texts_.Store(path);
    // The key must view the stored copy, not the argument, whose characters may be gone after the
    // call.
    paths_.emplace(stored, stored);
  }
  last_stored_path_ = stored;
  return stored;
}

void RowTable::Append(std::string_view path, std::string_view name, int64_t size, uint32_t attr,
                      LocalStamp stamp) {
  rows_.push_back({InternPath(path), texts_.Store(name), size, attr, stamp});
}

void RowTable::Append(const FF_Rec& rec) {
  Append(rec.Path, rec.Name, rec.Size, rec.Attr, rec.Stamp);
}

void RowTable::AdoptTexts(TextPool&& pool) { adopted_.push_back(std::move(pool)); }

void RowTable::AppendViews(const FF_Rec& rec) {
  rows_.push_back(RowOf(rec));
}

void RowTable::Clear() {
  // Swapping with an empty vector gives up the rows' memory, which clear() would keep. The map and
  // the last path view texts_, so they are reset along with it.
  std::vector<ResultRow>().swap(rows_);
  adopted_.clear();
  paths_ = {};
  texts_.Clear();
  last_stored_path_ = {};
}

}  // namespace kova
