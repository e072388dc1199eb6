#pragma once
// The result of one survey: its rows in the list's order, and everything they refer to. Both
// front ends take their rows from here, so the order is made one way.
//
// The walk hands each folder it reads to a sorter whose threads come from the pool while the
// walk goes on; after it, only the folders are put in the order of their paths. One value owns
// the texts, the file records and their order: it is dropped whole in whatever state it is in,
// and nothing reads the records once Walk has returned but the calls below.
//
// Given a memory budget, a walk whose file records would outgrow it writes the folders it has
// read, in their order, as a sorted run to an unnamed temporary file and lets go of their
// records; the list is then merged from the runs while it is written, in memory that does not
// grow with the tree. The bytes written are those of a list held in memory.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ff_rec.h"
#include "core/folder_group_sorter.h"
#include "core/list_rows.h"
#include "core/result_row.h"
#include "core/row_runs.h"
#include "core/survey.h"
#include "core/text_pool.h"

namespace kova {

class SortedRuns;

// What a survey wrote to its temporary files.
struct SpillStats {
  uint64_t runs = 0;
  uint64_t bytes = 0;  // in all the runs
  uint64_t files = 0;  // rows in all the runs
};

class SurveyResult {
 public:
  SurveyResult();
  ~SurveyResult();
  SurveyResult(const SurveyResult&) = delete;
  SurveyResult& operator=(const SurveyResult&) = delete;

  // Before Walk: past `bytes` of file records (their names and their order included), the
  // records read so far go to a sorted run in `temp_folder`. 0, as at the start: no budget.
  void SpillPast(uint64_t bytes, std::string temp_folder);

  // Walks `folder` with `survey` (PrepareRoot, then SetPtr), each folder's files sorted on the
  // pool beside the walk. The tree stays in the survey, for a fill. What the walk throws comes
  // through; a run that cannot be written throws SpillError.
  void Walk(Survey& survey, const std::string& folder);

  // After Walk: takes the survey's texts and records (its tree is empty from here) and puts the
  // rows in the list's order: rows() holds them.
  void Order(Survey& survey);
  // The rows in the list's order, after Order, when nothing was spilled.
  const RowRuns& rows() const { return rows_; }
  // Whether the walk wrote runs: then the rows are only to be had from list().
  bool Spilled() const { return runs_ != nullptr; }
  // The rows in the list's order, after Order, held or merged from the runs.
  const ListRows& list() const;
  SpillStats spill_stats() const;

  // After Walk, when nothing was spilled, for a caller that keeps the survey's records and texts itself (the window
  // fills its list from the tree): the rows in the list's order, laid into `rows` (room made
  // beforehand is written in place).
  void LayRows(std::vector<ResultRow>& rows);

 private:
  // The file records read so far, as one more run.
  void Spill();

  // Declared in the order they may be dropped in reverse: the rows refer to the records and
  // texts, the order to the records.
  TextPool texts_;
  RecordPool records_;
  FolderGroupSorter order_;
  uint64_t files_ = 0;  // file records the walk made
  std::vector<ResultRow> laid_;  // only where two folders have one path text
  RowRuns rows_;
  HeldRows held_{rows_};
  uint64_t budget_ = 0;
  std::string temp_folder_;
  std::unique_ptr<SortedRuns> runs_;  // once the walk has spilled
};

}  // namespace kova
