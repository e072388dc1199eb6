#include "ui/search_host.h"

#include "ui/result_model.h"
#include "ui/status_texts.h"
#include "ui/window_ops.h"

namespace kova::ui {

void SearchHost::Begin(Phase phase) {
  phase_ = phase;
  last_pass_ = Clock::now();
}

void SearchHost::ProcessMessages() {
  if (interval_ > Clock::duration::zero() && Clock::now() - last_pass_ < interval_) return;
  Pass();
}

void SearchHost::Pass() {
  model_.Publish();
  if (survey_ != nullptr) {
    uint64_t count = phase_ == Phase::Walk ? survey_->FileRecordsMade()
                                           : static_cast<uint64_t>(survey_->FileCount);
    ops_.SetPanelText(kCountPanel, std::string(kFileCountPrefix) + std::to_string(count));
  }
  ops_.ProcessMessages();
  ++passes_;
  last_pass_ = Clock::now();
}

void SearchHost::PassWithoutInput() {
  ops_.ProcessMessagesWithoutInput();
  ++passes_;
  last_pass_ = Clock::now();
}

std::string SearchHost::ExtensionText() { return ops_.ExtensionText(); }

void SearchHost::AppendRow(const FF_Rec& rec) { model_.Append(rec); }

}  // namespace kova::ui
