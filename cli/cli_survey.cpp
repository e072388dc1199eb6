#include "cli/cli_survey.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/survey.h"
#include "platform/parallel_folder_source.h"
#include "platform/posix_entry.h"

namespace kova::cli {

namespace {

class CliHost final : public SurveyHost {
 public:
  CliHost(const std::string& ext, Progress& progress, const CountOnly* count_only)
      : ext_(ext), progress_(progress), count_only_(count_only) {}

  void Attach(Survey* survey) { survey_ = survey; }
  void SetPhase(const char* phase) { phase_ = phase; }

  void ProcessMessages() override { progress_.Tick(phase_, survey_->FileRecordsMade()); }
  std::string ExtensionText() override { return ext_; }
  // kova-cli writes its list from the records: it never fills rows from the tree.
  void AppendRow(const FF_Rec&) override {}
  void FolderListed(const FF_Rec* const* files, size_t count) override {
    if (count_only_ == nullptr) return;
    if (!count_only_->excluded) {
      counted_ += count;
      return;
    }
    for (size_t i = 0; i < count; ++i)
      if (!count_only_->excluded(files[i]->Path, files[i]->Name)) ++counted_;
  }
  size_t FilesCounted() const { return counted_; }

 private:
  const std::string& ext_;
  Progress& progress_;
  const CountOnly* count_only_;
  Survey* survey_ = nullptr;
  size_t counted_ = 0;
  const char* phase_ = "";
};

}  // namespace

SurveyOutcome RunSurvey(const std::string& folder, const std::string& extension,
                        SurveyResult& result, Progress& progress, PhaseTimes& phases,
                        const CountOnly* count_only) {
  SurveyOutcome outcome;
  // A plain open tells whether the folder can be read; the survey's source would start reading
  // ahead below it.
  int fd = OpenFolderAt(AT_FDCWD, folder);
  if (fd < 0) {
    outcome.open_error = errno;
    return outcome;
  }
  close(fd);

  ParallelFolderSource source;
  CliHost host(extension, progress, count_only);
  Survey survey(source, host);
  host.Attach(&survey);
  survey.SearchRunning = true;

  host.SetPhase("searching");
  phases.Start("walk");
  if (count_only != nullptr) {  // a count needs no order
    survey.PrepareRoot(folder);
    survey.SetPtr(folder, &survey.RootRec);
  } else {
    result.Walk(survey, folder);
  }
  // FOLDER itself not read completely (its entries cannot be examined: a folder without its x
  // bit) is an unreadable FOLDER, not a warning about one below it.
  for (const SkippedFolder& f : source.SkippedFolders()) {
    if (f.path != folder) continue;
    outcome.open_error = f.error;
    return outcome;
  }
  outcome.folder_readable = true;
  outcome.skipped_folders = source.SkippedFolders();
  if (count_only != nullptr) {
    outcome.file_count = host.FilesCounted();
  } else {
    host.SetPhase("ordering");
    phases.Start("order");
    result.Order(survey);
  }
  phases.Stop();
  return outcome;
}

}  // namespace kova::cli
