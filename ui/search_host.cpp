#include "ui/search_host.h"

#include <algorithm>

#include "ui/result_model.h"
#include "ui/status_texts.h"
#include "ui/window_ops.h"

namespace kova::ui {

void SearchHost::Begin(Phase phase) {
  phase_ = phase;
  if (phase == Phase::Walk) shown_count_ = 0;
  else ShowCount();
  last_pass_ = Clock::now();
}

void SearchHost::ShowCount() {
  if (survey_ == nullptr) return;
  const uint64_t count = std::max(shown_count_, survey_->FileRecordsMade());
  ops_.SetPanelText(kCountPanel, std::string(kFileCountPrefix) + std::to_string(count));
  shown_count_ = count;
}

void SearchHost::ProcessMessages() {
  if (interval_ > Clock::duration::zero()) {
    // The fill calls once per record, some fifty nanoseconds apart: reading the clock at each
    // call was a tenth of the fill. The walk calls once per folder, which may take long.
    if (phase_ == Phase::Fill && (++fill_calls_ & (kFillCallsPerLook - 1)) != 0) return;
    if (Clock::now() - last_pass_ < interval_) return;
  }
  Pass();
}

void SearchHost::Pass() {
  if (before_pass_) before_pass_();
  model_.Publish();
  ShowCount();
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

// The rows refer to the walk's texts, which the model has taken over: no copy of each name.
void SearchHost::AppendRow(const FF_Rec& rec) {
  if (reveal_)
    model_.RevealOne();
  else
    model_.AppendViews(rec);
}

}  // namespace kova::ui
