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
  if (interval_ > Clock::duration::zero() && Clock::now() - last_pass_ < interval_) return;
  Pass();
}

void SearchHost::Pass() {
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

void SearchHost::AppendRow(const FF_Rec& rec) { model_.Append(rec); }

}  // namespace kova::ui
