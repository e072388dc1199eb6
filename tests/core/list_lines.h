#pragma once
// A list's rows as lines (the path, a TAB and the sub-item text) for tests that compare two
// lists row by row and field by field.

#include <memory>
#include <string>
#include <vector>

#include "core/list_rows.h"
#include "core/result_row.h"

namespace kova::test {

inline std::string LineOf(const ResultRow& r) { return std::string(r.path) + "\t" + r.SubItemText(); }

inline std::vector<std::string> Lines(const std::vector<ResultRow>& rows) {
  std::vector<std::string> lines;
  for (const ResultRow& r : rows) lines.push_back(LineOf(r));
  return lines;
}

// Read a window at a time: a window's rows live only until the next one.
inline std::vector<std::string> Lines(const ListRows& list) {
  std::vector<std::string> lines;
  std::unique_ptr<RowWindows> windows = list.Read();
  while (const RowRuns* w = windows->Next())
    w->ForEach(0, w->size(), [&](const ResultRow& r) { lines.push_back(LineOf(r)); });
  return lines;
}

}  // namespace kova::test
