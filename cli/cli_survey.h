#pragma once
// One survey run for the command line: the same walk, fill and order as the window's search.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/phase_times.h"
#include "cli/progress.h"
#include "core/folder_source.h"
#include "core/result_row.h"

namespace kova::cli {

struct SurveyOutcome {
  bool folder_readable = false;
  int open_error = 0;  // errno of the failed open when the folder is not readable
  bool interrupted = false;
  std::vector<SkippedFolder> skipped_folders;  // below FOLDER, with the reason of each
};

// Surveys `folder` into `rows` (emptied first), in the window's final order. `stop` is watched at
// every folder and record, so an interrupt ends the walk promptly.
// `phases` is told when the walk, the fill and the sort start.
SurveyOutcome RunSurvey(const std::string& folder, const std::string& extension, RowTable& rows,
                        Progress& progress, const std::atomic<bool>& stop, PhaseTimes& phases);

}  // namespace kova::cli
