#pragma once
// A survey host that records what the walk and the fill ask of it: every pump of pending
// messages, and every row appended with the pump it followed. It can play a Cancel: clear
// SearchRunning during a chosen pump, as the Cancel button's handler would.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/attributes.h"
#include "core/survey.h"
#include "core/survey_host.h"

namespace kova::test {

struct RecordedRow {
  std::string path;
  std::string name;
  int64_t size = 0;
  uint32_t attr = 0;
  LocalStamp stamp{};
  int after_pump = 0;  // how many pumps had run when the row was appended
};

class RecordingHost final : public SurveyHost {
 public:
  explicit RecordingHost(std::string extension = {}) : extension_(std::move(extension)) {}

  // The Cancel to play: during pump number `n` (counted from 1) SearchRunning is cleared.
  void CancelDuringPump(Survey& survey, int n) {
    survey_ = &survey;
    cancel_at_ = n;
  }
  // Called on every pump with its number, after a planned Cancel was played.
  std::function<void(int)> on_pump;

  void ProcessMessages() override {
    ++pumps_;
    if (survey_ != nullptr && pumps_ == cancel_at_) survey_->SearchRunning = false;
    if (on_pump) on_pump(pumps_);
  }
  std::string ExtensionText() override {
    ++extension_reads_;
    return extension_;
  }
  void AppendRow(const FF_Rec& rec) override {
    rows_.push_back({std::string(rec.Path), std::string(rec.Name), rec.Size, rec.Attr, rec.Stamp,
                     pumps_});
  }

  int Pumps() const { return pumps_; }
  int ExtensionReads() const { return extension_reads_; }
  const std::vector<RecordedRow>& Rows() const { return rows_; }
  std::vector<std::string> RowNames() const {
    std::vector<std::string> names;
    for (const RecordedRow& r : rows_) names.push_back(r.name);
    return names;
  }
  void Reset() {
    pumps_ = 0;
    rows_.clear();
  }

 private:
  std::string extension_;
  Survey* survey_ = nullptr;
  int cancel_at_ = -1;
  int pumps_ = 0;
  int extension_reads_ = 0;
  std::vector<RecordedRow> rows_;
};

// The search command's sequence up to the fill: prepare RootRec, set SearchRunning, walk.
inline void Walk(Survey& survey, const std::string& folder) {
  survey.FreeTree();
  survey.PrepareRoot(folder);
  survey.FileCount = 0;
  survey.SearchRunning = true;
  survey.SetPtr(folder, &survey.RootRec);
}

}  // namespace kova::test
