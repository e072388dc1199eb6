#pragma once
// One survey run for the command line: the same walk and order as the window's search.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/phase_times.h"
#include "cli/progress.h"
#include "core/ff_rec.h"
#include "core/folder_group_sorter.h"
#include "core/folder_source.h"
#include "core/result_row.h"
#include "core/row_runs.h"

namespace kova::cli {

// A survey's rows in their final order, with what holds them.
struct SurveyRows {
  RowTable table;  // the walk's texts that every row refers to, and rows laid out in one list
  RecordPool records;  // the walk's file records, which the rows are made of as they are read
  // The records in the list's order, unless the rows had to be laid out in `table`.
  std::optional<FolderGroupSorter> sorter;
  RowRuns runs;  // the rows, in order

  void Clear() {
    runs.Clear();
    sorter.reset();
    records.ReleaseAll();
    table.Clear();
  }
};

struct SurveyOutcome {
  size_t file_count = 0;  // with CountOnly: the files counted (the rows stay empty)
  bool folder_readable = false;
  int open_error = 0;  // errno of the failed open when the folder is not readable
  std::vector<SkippedFolder> skipped_folders;  // below FOLDER, with the reason of each
};

// A survey that only counts its files: no order is made, nor rows. `excluded` (when set) names
// the files not to count, by folder and name.
struct CountOnly {
  std::function<bool(std::string_view folder, std::string_view name)> excluded;
};

// Surveys `folder` into `rows` (emptied first), in the window's final order; with `count_only`,
// counts the files into the outcome's file_count instead. `phases` is told when the walk and the
// ordering start.
SurveyOutcome RunSurvey(const std::string& folder, const std::string& extension, SurveyRows& rows,
                        Progress& progress, PhaseTimes& phases,
                        const CountOnly* count_only = nullptr);

}  // namespace kova::cli
