#include "core/survey_result.h"

#include <algorithm>

#include "core/large_block.h"
#include "core/parallel.h"
#include "core/sorted_runs.h"

namespace kova {

namespace {

// What the walk may hold of a budget (see Survey::SpillFilesPast): the rest is for what it does
// not count, the program itself, the collators, the reading threads' buffers, and the writing.
uint64_t WalkRoom(uint64_t budget) {
  constexpr uint64_t kFixed = 48u << 20;
  return std::max<uint64_t>(1, budget > 2 * kFixed ? budget - kFixed : budget / 2);
}

}  // namespace

SurveyResult::SurveyResult() = default;
SurveyResult::~SurveyResult() = default;

void SurveyResult::SpillPast(uint64_t bytes, std::string temp_folder) {
  budget_ = bytes;
  temp_folder_ = std::move(temp_folder);
}

void SurveyResult::Walk(Survey& survey, const std::string& folder) {
  survey.PrepareRoot(folder);
  struct Unhook {
    Survey& survey;
    ~Unhook() {
      survey.SortFoldersWith(nullptr);
      survey.SpillFilesPast(0, {});
    }
  } unhook{survey};
  survey.SortFoldersWith(&order_);
  if (budget_ != 0) survey.SpillFilesPast(WalkRoom(budget_), [this] { Spill(); });
  order_.SortBeside(SortersForCpus(WorkerBudget()),
                    [&] { survey.SetPtr(folder, &survey.RootRec); });
  files_ = survey.FileRecordsMade();
}

void SurveyResult::Spill() {
  const unsigned workers = WorkerBudget();
  // The merge reads every run a buffer at a time: an eighth of the budget for them all.
  if (runs_ == nullptr) runs_ = std::make_unique<SortedRuns>(temp_folder_, budget_ / 8);
  order_.OrderSoFar(workers);
  RowRuns rows;
  if (order_.AddRuns(rows)) {
    runs_->AddRun(rows);
    order_.Forget();
  } else {
    std::vector<ResultRow> laid;  // two folders of one path text: their rows sorted together
    order_.Lay(laid, workers);
    runs_->AddRun(RowRuns(laid));
  }
}

void SurveyResult::Order(Survey& survey) {
  const unsigned workers = WorkerBudget();
  if (runs_ != nullptr) {
    // What the walk read after the last spill is the last run; the merge reads the list.
    Spill();
    survey.FreeTree();
    return;
  }
  texts_ = survey.TakeTexts();
  order_.Order(workers);
  records_ = survey.TakeRecords();
  // The list is written straight from the records in the sorter's order: no row is copied.
  // Only two folders of one path text need their rows laid out and sorted together.
  if (order_.AddRuns(rows_)) return;
  ReserveLarge(laid_, files_);
  order_.Lay(laid_, workers);
  rows_ = RowRuns(laid_);
  records_.ReleaseAll();  // the laid rows hold copies of their values; the order is not read again
}

const ListRows& SurveyResult::list() const {
  if (runs_ != nullptr) return *runs_;
  return held_;
}

SpillStats SurveyResult::spill_stats() const {
  if (runs_ == nullptr) return {};
  return {runs_->runs(), runs_->bytes(), runs_->size()};
}

void SurveyResult::LayRows(std::vector<ResultRow>& rows) {
  const unsigned workers = WorkerBudget();
  // The list's room is made beside the ordering of the folders: a resize writes every row on
  // one thread, 17 MB of fresh memory for 300,000 rows, which took as long as the ordering
  // itself. Where no thread is to be had for it, Lay makes the room.
  rows.clear();
  RunBeside(
      1, [&] { order_.Order(workers); }, [&] { ResizeLarge(rows, files_, workers); });
  order_.Lay(rows, 0, workers);
}

}  // namespace kova
