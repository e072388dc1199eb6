#pragma once
// The comparison of two lists of one survey's kind: what was added, removed, changed or moved.
//
// Both lists come as streams in the list's own order (by path, then by the sub-item text, by the
// program's collation), so they are merged in one pass, each read on a thread of its own. The
// rows that differ wait in an unnamed temporary file, with a few numbers each in memory, for the
// end, which pairs rows met out of step (same key) and moves, and hands the differences on in
// order. A stream found out of the list's order (a list edited by hand) makes the comparison
// start again by a hash of the keys, which holds the old list in memory.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_stamp.h"
#include "core/result_row.h"

namespace kova {

// One row as a list holds it. `path` and `name` are the list's own bytes (Shift-JIS for a
// Shift-JIS list) and are the key; `path_text` and `name_text` are the same texts in UTF-8, what
// the list's order and the output use, and stay empty where they equal the bytes (a UTF-8 list:
// no copy of every text).
struct CompareRow {
  std::string path, name;
  std::string path_text, name_text;
  std::string_view PathText() const { return path_text.empty() ? path : path_text; }
  std::string_view NameText() const { return name_text.empty() ? name : name_text; }
  int64_t size = 0;
  uint32_t attr = 0;
  LocalStamp stamp;
  uint64_t line = 0;  // where it stands in its list file (its number), 0 for a survey's row
  // False for a line of the plain CSV or TXT whose folder and name cannot be told apart: then
  // `path` (and `path_text`) hold both as the line does, joined by the separator, and `name` is
  // empty. Such a row is matched by that joined text, outside the list's order.
  bool split_known = true;

  // Sets the row of a UTF-8 list (its texts are its bytes), split as given.
  void SetUtf8(const ResultRow& r, uint64_t number) {
    path.assign(r.path);
    name.assign(r.name);
    path_text.clear();
    name_text.clear();
    size = r.size;
    attr = r.attr;
    stamp = r.stamp;
    line = number;
    split_known = true;
  }

  // The row as the list's order and the line functions see it; valid while this lives.
  ResultRow AsResultRow() const { return ResultRow{PathText(), NameText(), size, attr, stamp}; }
};

// The rows of one list, in the list's order. Next() returns false at the end; Rewind() starts
// again from the first row (the fall-back to a hash needs a second pass).
class RowStream {
 public:
  virtual ~RowStream() = default;
  virtual bool Next(CompareRow& row) = 0;
  virtual void Rewind() = 0;
  // The separator that joins a folder and name where the split is not known; 0 for none.
  virtual char Joiner() const { return 0; }
  // True for rows in the list's order by their making (a survey's, sorted by the program), whose
  // order is not checked again. Were one out of place after all, it would only be matched at
  // the end, by its key, instead of during the merge.
  virtual bool OrderedByMaking() const { return false; }
};

enum class DifferenceKind { Added, Removed, Changed, Moved };

// Which values of a changed or moved row differ, as bits.
enum ChangedValue : uint8_t { kChangedSize = 1, kChangedAttributes = 2, kChangedDate = 4,
                              kChangedTime = 8 };

struct Difference {
  DifferenceKind kind = DifferenceKind::Added;
  CompareRow row;  // the new row; the old one for Removed
  CompareRow old;  // the old row, for Changed and Moved
  uint8_t changed = 0;  // ChangedValue bits, for Changed (and Moved, when attributes differ)
};

struct CompareOutcome {
  std::vector<Difference> differences;  // in the lists' order, unless handed on as they come
  uint64_t old_rows = 0, new_rows = 0;
  uint64_t added = 0, removed = 0, changed = 0, moved = 0;
  // Out of the list's order: compared by a hash of the keys instead. Which list, and the number
  // of its row (its line, for a file) found out of order.
  bool by_hash = false;
  bool old_out_of_order = false;
  uint64_t out_of_order_line = 0;
  // Rows whose key (folder and name as the list holds them) is that of a row before them in the
  // same list: in a Shift-JIS list, names that "?" made alike. Matched in their order.
  uint64_t alike_old = 0, alike_new = 0;
  // Differences whose row's folder and name the list could not tell apart (see split_known).
  uint64_t joined = 0;
  std::vector<std::string> alike_examples;  // a few such keys, path and name joined by "/"
};

// Compares the old list with the new one. `stopped` (when set) is asked between rows; a true
// answer ends the comparison early with the differences found so far. With `each`, the
// differences are handed to it in order at the end and not kept in the outcome: the rows that
// differ wait in a temporary file, so memory does not grow with them beyond a few numbers each.
CompareOutcome CompareLists(RowStream& old_rows, RowStream& new_rows,
                            const std::function<bool()>& stopped = {},
                            const std::function<void(const Difference&)>& each = {});

// The words of the output: 追加 / 削除 / 変更 / 移動, and the names of the changed values.
std::string_view DifferenceWord(DifferenceKind kind);
std::string ChangedWords(uint8_t changed);  // "サイズ 属性 日付 時刻", those that changed

}  // namespace kova
