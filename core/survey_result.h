#pragma once
// The result of one survey: its rows in the list's order, and everything they refer to. Both
// front ends take their rows from here, so the order is made one way.
//
// The walk hands each folder it reads to a sorter whose threads come from the pool while the
// walk goes on; after it, only the folders are put in the order of their paths. One value owns
// the texts, the file records and their order: it is dropped whole in whatever state it is in,
// and nothing reads the records once Walk has returned but the calls below.

#include <cstdint>
#include <string>
#include <vector>

#include "core/ff_rec.h"
#include "core/folder_group_sorter.h"
#include "core/result_row.h"
#include "core/row_runs.h"
#include "core/survey.h"
#include "core/text_pool.h"

namespace kova {

class SurveyResult {
 public:
  SurveyResult() = default;
  SurveyResult(const SurveyResult&) = delete;
  SurveyResult& operator=(const SurveyResult&) = delete;

  // Walks `folder` with `survey` (PrepareRoot, then SetPtr), each folder's files sorted on the
  // pool beside the walk. The tree stays in the survey, for a fill. What the walk throws comes
  // through.
  void Walk(Survey& survey, const std::string& folder);

  // After Walk: takes the survey's texts and records (its tree is empty from here) and puts the
  // rows in the list's order: rows() holds them.
  void Order(Survey& survey);
  // The rows in the list's order, after Order.
  const RowRuns& rows() const { return rows_; }

  // After Walk, for a caller that keeps the survey's records and texts itself (the window
  // fills its list from the tree): the rows in the list's order, laid into `rows` (room made
  // beforehand is written in place).
  void LayRows(std::vector<ResultRow>& rows);

 private:
  // Declared in the order they may be dropped in reverse: the rows refer to the records and
  // texts, the order to the records.
  TextPool texts_;
  RecordPool records_;
  FolderGroupSorter order_;
  uint64_t files_ = 0;  // file records the walk made
  std::vector<ResultRow> laid_;  // only where two folders have one path text
  RowRuns rows_;
};

}  // namespace kova
