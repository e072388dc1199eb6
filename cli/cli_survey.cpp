#include "cli/cli_survey.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>

#include "core/ordering.h"
#include "core/survey.h"
#include "platform/parallel_folder_source.h"
#include "platform/posix_entry.h"

namespace kova::cli {

namespace {

class CliHost final : public SurveyHost {
 public:
  CliHost(const std::string& ext, RowTable& rows, Progress& progress,
          const std::atomic<bool>& stop)
      : ext_(ext), rows_(rows), progress_(progress), stop_(stop) {}

  void Attach(Survey* survey) { survey_ = survey; }
  void SetPhase(const char* phase) { phase_ = phase; }

  void ProcessMessages() override {
    if (stop_.load(std::memory_order_relaxed)) survey_->SearchRunning = false;
    progress_.Tick(phase_, filling_ ? rows_.size() : survey_->FileRecordsMade());
  }
  std::string ExtensionText() override { return ext_; }
  // The rows refer to the walk's texts, which the table has taken over: no copy of each name.
  void AppendRow(const FF_Rec& rec) override { rows_.AppendViews(rec); }
  void StartFill() { filling_ = true; }

 private:
  const std::string& ext_;
  RowTable& rows_;
  Progress& progress_;
  const std::atomic<bool>& stop_;
  Survey* survey_ = nullptr;
  const char* phase_ = "";
  bool filling_ = false;
};

}  // namespace

SurveyOutcome RunSurvey(const std::string& folder, const std::string& extension, RowTable& rows,
                        Progress& progress, const std::atomic<bool>& stop, PhaseTimes& phases) {
  SurveyOutcome outcome;
  rows.Clear();
  // A plain open tells whether the folder can be read; the survey's source would start reading
  // ahead below it.
  int fd = OpenFolderAt(AT_FDCWD, folder);
  if (fd < 0) {
    outcome.open_error = errno;
    return outcome;
  }
  close(fd);
  outcome.folder_readable = true;

  ParallelFolderSource source;

  CliHost host(extension, rows, progress, stop);
  Survey survey(source, host);
  host.Attach(&survey);
  survey.SearchRunning = true;
  survey.FileCount = 0;
  survey.FreeTree();
  survey.PrepareRoot(folder);

  host.SetPhase("searching");
  phases.Start("walk");
  survey.SetPtr(folder, &survey.RootRec);
  // FOLDER itself not read completely (its entries cannot be examined: a folder without its x
  // bit) is an unreadable FOLDER, not a warning about one below it.
  for (const SkippedFolder& f : source.SkippedFolders()) {
    if (f.path != folder) continue;
    outcome.folder_readable = false;
    outcome.open_error = f.error;
    rows.Clear();
    return outcome;
  }
  if (survey.SearchRunning) {
    host.SetPhase("listing");
    host.StartFill();
    phases.Start("fill");
    rows.rows().reserve(survey.FileRecordsMade());  // one allocation of the right size
    rows.AdoptTexts(survey.TakeTexts());
    survey.SetListView();
  }
  outcome.skipped_folders = source.SkippedFolders();
  // The records are no longer needed once the rows are made; their texts now belong to `rows`.
  phases.Start("free");
  survey.FreeTree();
  // Hand the tree's memory back to the system now: freed in small pieces, it would stay with
  // the process while the sort takes fresh memory, and the peak would hold both.
  malloc_trim(0);
  phases.Stop();
  if (!survey.SearchRunning) {
    outcome.interrupted = true;
    rows.Clear();
    return outcome;
  }
  progress.Show("ordering", rows.size());
  phases.Start("sort");
  SortRows(rows.rows());
  phases.Stop();
  survey.SearchRunning = false;
  return outcome;
}

}  // namespace kova::cli
