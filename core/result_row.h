#pragma once
// Result rows: one per file record, holding copies of its values. The texts of the six columns are
// made from them on demand.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/attributes.h"
#include "core/ff_rec.h"
#include "core/local_stamp.h"
#include "core/text_pool.h"

namespace kova {

enum class Column { Path = 0, Name, Size, Attributes, Date, Time };
inline constexpr int kColumnCount = 6;

struct ResultRow {
  std::string_view path;  // the caption: the holding folder
  std::string_view name;
  int64_t size = 0;
  uint32_t attr = 0;
  LocalStamp stamp;

  // Sub-item i (1 to 5): name, size text, attribute letters, date, time. 0 is the caption.
  std::string Text(Column c) const;
  void AppendText(Column c, std::string& out) const;
  // The five sub-items, each followed by CR LF: what the first ordering pass compares.
  std::string SubItemText() const;
  void AppendSubItemText(std::string& out) const;
  // What follows the name and its CR LF in the sub-item text: size, attributes, date and time,
  // each followed by CR LF.
  void AppendSubItemTail(std::string& out) const;
};

// The row of a file record: views of the record's texts, copies of its values.
inline ResultRow RowOf(const FF_Rec& rec) {
  return ResultRow{rec.Path, rec.Name, rec.Size, rec.Attr, rec.Stamp};
}

// The size text (as AppendSizeText writes it: room for 20 bytes) and the attribute letters (as
// AttributeLetters gives them: room for 4) written at `out`, for the line formatting of large
// lists; each returns the end of what it wrote.
char* WriteSizeText(char* out, int64_t size);
// The date and time texts of a stamp (as DateText and TimeText give them: 10 and 8 bytes).
char* WriteDateText(char* out, const LocalStamp& stamp);
char* WriteTimeText(char* out, const LocalStamp& stamp);
inline char* WriteAttributeLetters(char* out, uint32_t attr) {
  if (attr & kAttrReadOnly) *out++ = 'R';
  if (attr & kAttrHidden) *out++ = 'H';
  if (attr & kAttrSystem) *out++ = 'S';
  if (attr & kAttrArchive) *out++ = 'A';
  return out;
}

// The rows of one list, with their own copies of the texts. Folder paths are stored once however
// many rows share them.
class RowTable {
 public:
  RowTable() = default;
  RowTable(const RowTable&) = delete;
  RowTable& operator=(const RowTable&) = delete;
  RowTable(RowTable&&) noexcept = default;
  RowTable& operator=(RowTable&&) noexcept = default;

  void Append(const FF_Rec& rec);
  // Keeps `pool` as long as the rows: rows appended with AppendViews may then refer to texts in
  // it instead of copying them.
  void AdoptTexts(TextPool&& pool);
  // Appends a row that refers to the record's texts, which must lie in an adopted pool.
  void AppendViews(const FF_Rec& rec);
  void Append(std::string_view path, std::string_view name, int64_t size, uint32_t attr,
              LocalStamp stamp);
  void Clear();

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const ResultRow& operator[](size_t i) const { return rows_[i]; }
  std::vector<ResultRow>& rows() { return rows_; }
  const std::vector<ResultRow>& rows() const { return rows_; }

 private:
  std::string_view InternPath(std::string_view path);

  std::vector<ResultRow> rows_;
  TextPool texts_;
  std::vector<TextPool> adopted_;
  std::unordered_map<std::string_view, std::string_view> paths_;  // content -> stored copy
  std::string_view last_stored_path_;
};

}  // namespace kova
