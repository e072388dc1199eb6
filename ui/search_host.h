#pragma once
// What the walk and the fill of a search ask of the window. The core calls ProcessMessages() once
// per folder and once per record; running Qt's event loop that often would cost more than the
// search, so a pass runs only when the pump interval has gone by since the last one: Cancel is
// still handled within a frame. Each pass first shows the rows appended since the last one and the
// running count in the file count panel: the files the walk has found so far. That count only
// grows; when the walk ends it is the search's total, which the fill and the sorts then keep
// showing (the fill's own count starts again from zero and would make the panel go down).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/survey.h"
#include "core/survey_host.h"

namespace kova::ui {

class ResultModel;
class WindowOps;

class SearchHost final : public SurveyHost {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kDefaultInterval = std::chrono::milliseconds(15);

  // Non-owning: all three outlive the host.
  SearchHost(WindowOps& ops, ResultModel& model) : ops_(ops), model_(model) {}
  void Attach(const Survey* survey) { survey_ = survey; }

  // Zero runs a pass at every call (tests use it to act at each moment the core offers).
  void SetPumpInterval(Clock::duration interval) { interval_ = interval; }

  // The phase that runs now; restarts the interval. The walk starts the count from zero, the fill
  // shows the walk's total at once.
  enum class Phase { Walk, Fill };
  void Begin(Phase phase);

  void ProcessMessages() override;
  // A pass of the event loop while the rows are sorted: paints and window-system requests only.
  void PassWithoutInput();
  Clock::duration Interval() const { return interval_; }
  std::string ExtensionText() override;
  void AppendRow(const FF_Rec& rec) override;
  // While on, the fill's rows are not appended but revealed: the list holds every row already,
  // in its final order (ResultModel::HoldOrderedRows), and each row the fill reaches shows one
  // more of them.
  void RevealWhileFilling(bool on) { reveal_ = on; }
  // Called at the start of every pass (null: nothing): for work that waits on another thread
  // and has to be taken up on this one.
  void BeforeEachPass(std::function<void()> f) { before_pass_ = std::move(f); }

  // Event loop passes run since the window was made.
  uint64_t Passes() const { return passes_; }

 private:
  void Pass();
  void ShowCount();

  WindowOps& ops_;
  ResultModel& model_;
  const Survey* survey_ = nullptr;
  Phase phase_ = Phase::Walk;
  Clock::duration interval_ = kDefaultInterval;
  Clock::time_point last_pass_{};
  uint64_t passes_ = 0;
  // In the fill the clock is read at every kFillCallsPerLook-th call only.
  static constexpr uint64_t kFillCallsPerLook = 32;
  uint64_t fill_calls_ = 0;
  uint64_t shown_count_ = 0;  // the count last put in the panel in this search
  bool reveal_ = false;
  std::function<void()> before_pass_;
};

}  // namespace kova::ui
