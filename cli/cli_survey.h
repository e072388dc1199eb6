#pragma once
// One survey run for the command line: the same walk and order as the window's search.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/phase_times.h"
#include "cli/progress.h"
#include "core/folder_source.h"
#include "core/survey_result.h"

namespace kova::cli {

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

// Surveys `folder` into `result` (a new one), whose rows are then in the window's final order; with
// `count_only`, counts the files into the outcome's file_count instead (the result stays
// empty). `phases` is told when the walk and the ordering start.
SurveyOutcome RunSurvey(const std::string& folder, const std::string& extension,
                        SurveyResult& result, Progress& progress, PhaseTimes& phases,
                        const CountOnly* count_only = nullptr);

}  // namespace kova::cli
