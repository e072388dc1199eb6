// The search command: history, settings, then the walk, the fill, the sort and the finish, each
// announced in the activity panel. The command keeps the window's thread for its whole run; the
// walk and the fill let the window handle its events (SearchHost), where Cancel clears
// SearchRunning, which the command tests after every phase.

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>

#include "core/parallel.h"
#include "core/scratch_file.h"
#include "core/sorted_runs.h"
#include "core/survey_result.h"
#include "platform/memory_limit.h"
#include "settings/history.h"
#include "ui/directory_list_box.h"
#include "ui/main_form.h"
#include "ui/focus_return.h"
#include "ui/large_list_offer.h"
#include "ui/main_window_ops.h"
#include "ui/skipped_folders.h"
#include "ui/status_texts.h"

namespace kova::ui {

namespace {

// What a search leaves enabled, whichever way it ends; the output commands are decided apart.
constexpr Control kIdleOn[] = {Control::StartBitBtn, Control::ComboBox1, Control::DriveComboBox1,
                               Control::DirectoryListBox1, Control::M_File, Control::M_Option,
                               Control::M_Help, Control::EndBitBtn};

// Disabled while a search runs, in this order, once Cancel is on.
constexpr Control kSearchOff[] = {
    Control::StartBitBtn, Control::ComboBox1,   Control::DriveComboBox1, Control::DirectoryListBox1,
    Control::M_File,      Control::M_File_Clip, Control::M_File_Csv,     Control::M_File_Text,
    Control::M_Option,    Control::M_Help,      Control::EndBitBtn,      Control::ClipBitBtn,
    Control::CsvBitBtn,   Control::TextBitBtn};

constexpr Control kOutputCommands[] = {Control::M_File_Clip, Control::M_File_Csv,
                                       Control::M_File_Text, Control::ClipBitBtn,
                                       Control::CsvBitBtn,   Control::TextBitBtn};

}  // namespace

void TMainForm::SetSearchControls(bool searching) {
  if (searching) {
    ops_->SetEnabled(Control::CancelBitBtn, true);
    for (Control c : kSearchOff) ops_->SetEnabled(c, false);
  } else {
    ops_->SetEnabled(Control::CancelBitBtn, false);
    for (Control c : kIdleOn) ops_->SetEnabled(c, true);
  }
}

void TMainForm::StartBitBtnClick() {
  UpdateHistory(settings_.List, ops_->ExtensionText());
  RefillHistory();
  settings_.FindFolder = DirectoryListBox1->Directory();
  Save_Ini();  // a failure ends the command here, before any control has changed

  FocusReturn focus_return(window());  // declared first, so it acts after the command's end
  survey_.SearchRunning = true;
  SetSearchControls(true);
  search_command_running_ = true;
  // However the command ends, a close that came during it ends the program now.
  struct CommandEnd {
    TMainForm& form;
    ~CommandEnd() {
      form.search_command_running_ = false;
      if (form.end_after_search_) QCoreApplication::quit();
    }
  } command_end{*this};

  survey_.FileCount = 0;
  ops_->EmptyPanel(kActivityPanel);
  ops_->ShowPanel(kActivityPanel, kPhasePreparing);
  survey_.FreeTree();
  ops_->EmptyPanel(kCountPanel);
  ops_->EmptyList();

  // From here the tree is released on every way out. The result lives to the command's end: a
  // list too large to show is written from its runs after the search.
  SurveyResult result;
  bool complete = false;
  try {
    complete = SearchPhases(settings_.FindFolder, result);
  } catch (const SpillError& e) {
    // The runs go with the result; the list stays empty and the box says why.
    survey_.FreeTree();
    survey_.SearchRunning = false;
    CanProc();
    throw std::runtime_error(SpillFailureMessage(e.what()));
  } catch (...) {
    // A failure inside the search leaves the window as a Cancel would, then the guard shows it.
    survey_.FreeTree();
    survey_.SearchRunning = false;
    CanProc();
    throw;
  }
  if (!complete) {
    CanProc();
    survey_.FreeTree();
    return;
  }

  survey_.SearchRunning = false;
  SetSearchControls(false);
  if (ops_->RowCount() > 0)
    for (Control c : kOutputCommands) ops_->SetEnabled(c, true);
  // The status texts say what the search found; the notice under the list says what it could
  // not look at, so an incomplete list never passes for a whole one.
  SkippedNotice1->Show(services_.folders.SkippedFolders());
  // A window closed during the search ends with the command: nothing more is asked.
  if (result.Spilled() && !end_after_search_) {
    // The exports enable the output commands again when they end; the list is empty.
    struct OutputOff {
      TMainForm& form;
      ~OutputOff() { form.DisableOutputCommands(); }
    } output_off{*this};
    OfferWholeList(result.list(), dialogs_, *exports_);
  }
}

void TMainForm::UseSearchBudget(uint64_t bytes, std::string temp_folder) {
  budget_bytes_ = bytes;
  spill_folder_ = std::move(temp_folder);
}

void TMainForm::SkippedNoticeClick() { dialogs_.SkippedFoldersBox(SkippedNotice1->Folders()); }

// The phases from preparing the tree to releasing it; false when a Cancel was found after one.
bool TMainForm::SearchPhases(const std::string& folder, SurveyResult& result) {
  // The search may take a quarter of what the process may use, as kova-cli's does by default.
  // A budget of B holds about B / 250 files; the window, with its rows (a ResultRow of 56 bytes
  // each) beside the records, peaks at about 210 bytes a file, some 0.85 B: a fifth of what it
  // may use. The rest is for what the list is used for afterwards (a copy to the clipboard
  // holds its text twice, as bytes and as UTF-16, about 1.5 B more) and for what the figure
  // misses (other programs meanwhile). Past the budget the walk writes its records to runs on
  // disk instead, and the list is not shown.
  result.SpillPast(budget_bytes_ ? *budget_bytes_ : DefaultSurveyBudget(),
                   spill_folder_.empty() ? TemporaryFolder() : spill_folder_);
  // Each folder's rows are ordered as the walk reads it (as kova-cli does), so that after the
  // fill only the folders are put in order.
  ops_->ShowPanel(kActivityPanel, kPhaseWalking);
  host_.Begin(SearchHost::Phase::Walk);
  result.Walk(survey_, folder);
  if (!survey_.SearchRunning) return false;
  if (result.Spilled()) return OrderWithoutShowing(result);
  // The rows refer to the walk's texts, which the list keeps from here.
  model_.AdoptTexts(survey_.TakeTexts());

  host_.Begin(SearchHost::Phase::Fill);  // the walk's total, painted with the phase text
  ops_->EmptyPanel(kActivityPanel);
  ops_->ShowPanel(kActivityPanel, kPhaseFilling);
  const auto interval =
      std::max<SearchHost::Clock::duration>(host_.Interval(), std::chrono::milliseconds(1));
  // The folders are put in order and their rows laid end to end on a thread of the pool beside
  // the fill, which reveals those rows as it reaches each record (the first pass after they are
  // ready shows as many as the fill has reached): the list grows in its final order, and no
  // second list of every row is made only to be replaced. Where no thread of the pool took the
  // ordering by the fill's end, this thread does it then.
  std::vector<ResultRow> ordered;
  std::atomic<bool> ordering_claimed{false};
  std::promise<void> ordering_done;
  std::future<void> ordered_ready = ordering_done.get_future();
  auto order = [&] {
    if (ordering_claimed.exchange(true)) return false;
    try {
      result.LayRows(ordered);
      ordering_done.set_value();
    } catch (...) {
      ordering_done.set_exception(std::current_exception());
    }
    return true;
  };
  bool held = false;
  auto hold = [&] {
    ordered_ready.get();  // what the ordering threw
    model_.HoldOrderedRows(std::move(ordered));
    held = true;
  };
  // Revealing ends with the fill, on every way out.
  struct FillEnd {
    SearchHost& host;
    ~FillEnd() {
      host.RevealWhileFilling(false);
      host.BeforeEachPass(nullptr);
    }
  } fill_end{host_};
  model_.BeginRevealing();
  host_.RevealWhileFilling(true);
  host_.BeforeEachPass([&] {
    if (!held && ordered_ready.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      hold();
  });
  RunBeside(
      1,
      [&] {
        survey_.SetListView();
        // The ordering cannot stop halfway, also after a Cancel in the fill: the window
        // repaints until it ends.
        if (!held && !order())
          while (ordered_ready.wait_for(interval) != std::future_status::ready)
            host_.PassWithoutInput();
      },
      [&] { order(); });
  if (!held) hold();
  if (!survey_.SearchRunning) return false;  // the list is emptied: nothing more to show
  model_.EndHolding();
  if (model_.PublishedCount() == 0) {
    // Every row is shown at once (the ordering ended after the fill's last pass): the views take
    // in a whole list's insertion, and the window repaints before the finish.
    model_.Publish();
    host_.PassWithoutInput();
  }
  model_.Publish();

  ops_->EmptyPanel(kActivityPanel);
  ops_->ShowPanel(kActivityPanel, kPhaseSorting);
  // The order of both passes (by sub-item text, then stably by path) was made beside the walk
  // and the fill: the rows are in order already. No events are handled during the sorts, so a
  // Cancel clicked now is handled after the command, when it no longer matters.
  sorting_ = true;
  struct SortEnd {
    bool& sorting;
    ~SortEnd() { sorting = false; }
  } sort_end{sorting_};
  if (!survey_.SearchRunning) return false;

  ops_->SetPanelText(kCountPanel, {});
  ops_->SetPanelText(kActivityPanel, {});
  ops_->RepaintStatusBar();
  ops_->SetPanelText(kCountPanel,
                     std::string(kFileCountPrefix) + std::to_string(survey_.FileCount));
  ops_->SetPanelText(kActivityPanel, kSearchDone);
  ops_->RepaintStatusBar();
  ops_->RepaintList();
  survey_.FreeTree();
  return true;
}

// After a walk whose records went to runs on disk: the last run is written and the merge made
// ready, and the status bar says how many files there are and that the list is not shown.
bool TMainForm::OrderWithoutShowing(SurveyResult& result) {
  ops_->EmptyPanel(kActivityPanel);
  ops_->ShowPanel(kActivityPanel, kPhaseSorting);
  result.Order(survey_);  // no events are handled here, as in the sorts
  ops_->SetPanelText(kCountPanel,
                     std::string(kFileCountPrefix) + std::to_string(result.list().size()));
  ops_->SetPanelText(kActivityPanel, kListNotShown);
  ops_->RepaintStatusBar();
  survey_.FreeTree();
  return true;
}

void TMainForm::CancelBitBtnClick() {
  // A click that reaches the window while the rows are sorted counts as one handled after the
  // command, when it no longer matters: the search completes.
  if (!sorting_) survey_.SearchRunning = false;
}

void TMainForm::CanProc() {
  ops_->SetPanelText(kCountPanel, {});
  ops_->SetPanelText(kActivityPanel, kCancelling);
  ops_->RepaintStatusBar();
  survey_.FreeTree();
  ops_->EmptyList();
  ops_->RepaintList();
  ops_->EmptyPanel(kActivityPanel);
  ops_->ShowPanel(kActivityPanel, kCancelled);
  SetSearchControls(false);
}

}  // namespace kova::ui
