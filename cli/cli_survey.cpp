#include "cli/cli_survey.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "core/folder_group_sorter.h"
#include "core/large_block.h"
#include "core/parallel.h"
#include "core/survey.h"
#include "platform/parallel_folder_source.h"
#include "platform/posix_entry.h"

namespace kova::cli {

namespace {

class CliHost final : public SurveyHost {
 public:
  CliHost(const std::string& ext, RowTable& rows, Progress& progress)
      : ext_(ext), rows_(rows), progress_(progress) {}

  void Attach(Survey* survey) { survey_ = survey; }
  void SetPhase(const char* phase) { phase_ = phase; }

  void ProcessMessages() override {
    progress_.Tick(phase_, survey_->FileRecordsMade());
  }
  std::string ExtensionText() override { return ext_; }
  // The rows refer to the walk's texts, which the table has taken over: no copy of each name.
  void AppendRow(const FF_Rec& rec) override { rows_.AppendViews(rec); }
  void FolderListed(const FF_Rec* const* files, size_t count) override {
    if (sorter_ != nullptr) sorter_->Add(files, count);
    if (count_only_ == nullptr) return;
    if (!count_only_->excluded) {
      counted_ += count;
      return;
    }
    for (size_t i = 0; i < count; ++i)
      if (!count_only_->excluded(files[i]->Path, files[i]->Name)) ++counted_;
  }
  void SortWhileWalking(FolderGroupSorter* sorter) { sorter_ = sorter; }
  void CountFiles(const CountOnly* count_only) { count_only_ = count_only; }
  size_t FilesCounted() const { return counted_; }

 private:
  const std::string& ext_;
  RowTable& rows_;
  Progress& progress_;
  Survey* survey_ = nullptr;
  FolderGroupSorter* sorter_ = nullptr;
  const CountOnly* count_only_ = nullptr;
  size_t counted_ = 0;
  const char* phase_ = "";
};

}  // namespace

SurveyOutcome RunSurvey(const std::string& folder, const std::string& extension, SurveyRows& out,
                        Progress& progress, PhaseTimes& phases,
                        const CountOnly* count_only) {
  SurveyOutcome outcome;
  out.Clear();
  RowTable& rows = out.table;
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

  CliHost host(extension, rows, progress);
  Survey survey(source, host);
  host.Attach(&survey);
  survey.SearchRunning = true;
  survey.FileCount = 0;
  survey.FreeTree();
  survey.PrepareRoot(folder);

  // Each folder's files are handed to the sorter as the walk reads it. Where CPUs are to spare
  // beside the walk's readers, the sorter's threads sort each folder's records at once; on a few
  // CPUs the readers use them all, and they are sorted after the walk. Either way what is left
  // at the end is to put the folders in order: no list of every row is filled from the tree and
  // then sorted by path.
  std::optional<FolderGroupSorter>& sorter = out.sorter;
  if (count_only == nullptr) {
    sorter.emplace(SortersForCpus(WorkerBudget()));
    host.SortWhileWalking(&*sorter);
  } else {
    host.CountFiles(count_only);  // a count needs no order
  }
  // The sorting threads read the records: they stop before the tree is released, unless they
  // have sorted every folder (the sorter then holds the list's order, and stays).
  bool collected = false;
  auto stop_sorting = [&] {
    host.SortWhileWalking(nullptr);
    if (!collected) sorter.reset();
  };

  host.SetPhase("searching");
  phases.Start("walk");
  try {
    survey.SetPtr(folder, &survey.RootRec);
  } catch (...) {
    stop_sorting();
    throw;
  }
  // FOLDER itself not read completely (its entries cannot be examined: a folder without its x
  // bit) is an unreadable FOLDER, not a warning about one below it.
  for (const SkippedFolder& f : source.SkippedFolders()) {
    if (f.path != folder) continue;
    stop_sorting();
    outcome.folder_readable = false;
    outcome.open_error = f.error;
    out.Clear();
    return outcome;
  }
  if (count_only != nullptr) {
    outcome.skipped_folders = source.SkippedFolders();
    outcome.file_count = host.FilesCounted();
    phases.Stop();
    survey.SearchRunning = false;
    return outcome;
  }
  host.SetPhase("ordering");
  phases.Start("order");
  rows.AdoptTexts(survey.TakeTexts());
  try {
    sorter->Collect(WorkerBudget());
    collected = true;
    stop_sorting();
    sorter->Order(WorkerBudget());
  } catch (...) {
    // Nothing half ordered is left behind to refer to the records, which go with the survey.
    stop_sorting();
    out.Clear();
    throw;
  }
  outcome.skipped_folders = source.SkippedFolders();
  // The list is written straight from the records in the sorter's order: no row is copied
  // before then. Only two folders of one path text need their rows laid out and sorted
  // together.
  out.records = survey.TakeRecords();
  if (!sorter->AddRuns(out.runs)) {
    ReserveLarge(rows.rows(), survey.FileRecordsMade());
    sorter->Lay(rows.rows(), WorkerBudget());
    out.runs = RowRuns(rows.rows());
    out.records.ReleaseAll();  // the rows hold copies of their values
  }
  phases.Stop();
  survey.SearchRunning = false;
  return outcome;
}

}  // namespace kova::cli
