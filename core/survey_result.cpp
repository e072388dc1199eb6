#include "core/survey_result.h"

#include "core/large_block.h"
#include "core/parallel.h"

namespace kova {

void SurveyResult::Walk(Survey& survey, const std::string& folder) {
  survey.PrepareRoot(folder);
  struct Unhook {
    Survey& survey;
    ~Unhook() { survey.SortFoldersWith(nullptr); }
  } unhook{survey};
  survey.SortFoldersWith(&order_);
  order_.SortBeside(SortersForCpus(WorkerBudget()),
                    [&] { survey.SetPtr(folder, &survey.RootRec); });
  files_ = survey.FileRecordsMade();
}

void SurveyResult::Order(Survey& survey) {
  const unsigned workers = WorkerBudget();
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
