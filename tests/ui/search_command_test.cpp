// The search command on the real window: what the list, the panels and the controls show after a
// search, a search without matches, a Cancel in each phase, a failing settings file, a failure in
// the walk, and a close of the window while a search runs.

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings_values.h"
#include "ui/status_texts.h"
#include "window_harness.h"

namespace kova::ui::test {
namespace {

using ::testing::Test;

std::string Count(size_t n) { return std::string(kFileCountPrefix) + std::to_string(n); }

class SearchCommand : public Test {
 protected:
  void SetUp() override {
    h.Create();
    tester = std::make_unique<QAbstractItemModelTester>(
        &h.form->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    activity = std::make_unique<PanelWatcher>(h.form->StatusPanels[kActivityPanel]);
    count = std::make_unique<PanelWatcher>(h.form->StatusPanels[kCountPanel]);
  }

  // (path, name) of every row, in the list's order.
  std::vector<std::pair<std::string, std::string>> RowKeys() {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const ResultRow& r : h.form->Model().Rows().rows())
      keys.emplace_back(std::string(r.path), std::string(r.name));
    return keys;
  }

  void ExpectTreeReleased() {
    EXPECT_EQ(h.form->SearchSurvey().LiveRecords(), 0u);
    EXPECT_EQ(h.form->SearchSurvey().RootRec.FileLink, nullptr);
    EXPECT_EQ(h.form->SearchSurvey().RootRec.FolderLink, nullptr);
    EXPECT_FALSE(h.form->SearchSurvey().SearchRunning);
  }

  void ExpectCancelledIdle() {
    EXPECT_EQ(h.Rows(), 0u);
    EXPECT_EQ(h.Panel(kCountPanel), "");
    EXPECT_EQ(h.Panel(kActivityPanel), kCancelled);
    EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
    ExpectTreeReleased();
  }

  WindowHarness h;
  std::unique_ptr<QAbstractItemModelTester> tester;
  std::unique_ptr<PanelWatcher> activity, count;
};

TEST_F(SearchCommand, ListsTheRowsInOrderWithTheCountAndEveryPhaseText) {
  h.Search();
  const std::string d = h.data;
  EXPECT_EQ(RowKeys(), (std::vector<std::pair<std::string, std::string>>{
                           {d, "a.txt"}, {d, "b.txt"}, {d + "/sub1", "c.txt"},
                           {d + "/sub2", "d.csv"}}));
  const QModelIndex first = h.form->Model().index(0, 0);
  EXPECT_EQ(first.data().toString().toStdString(), d);
  EXPECT_EQ(h.form->Model().index(1, 2).data().toString().toStdString(), "5");  // b.txt's size
  EXPECT_EQ(h.Panel(kCountPanel), Count(4));
  EXPECT_EQ(h.Panel(kActivityPanel), kSearchDone);
  EXPECT_EQ(GroupStates(h.form->Ops()), "-++++");
  // Each phase text shown (and painted) in turn, the panel emptied before each but the walk's.
  EXPECT_EQ(activity->shown,
            (std::vector<std::string>{"", std::string(kPhasePreparing), std::string(kPhaseWalking),
                                      "", std::string(kPhaseFilling), "",
                                      std::string(kPhaseSorting), "", std::string(kSearchDone)}));
  ExpectTreeReleased();
}

TEST_F(SearchCommand, CountPanelRunsDuringTheWalkAndTheFillAndEndsOnTheTotal) {
  h.Search();
  // Emptied before the walk, counting up while the walk and the fill run, then the total.
  ASSERT_GE(count->shown.size(), 3u);
  EXPECT_EQ(count->shown.front(), "");
  EXPECT_EQ(count->shown.back(), Count(4));
  size_t running = 0;
  for (size_t i = 1; i + 1 < count->shown.size(); ++i) {
    const std::string& text = count->shown[i];
    if (text.empty()) continue;  // the empty panel before the total
    ASSERT_EQ(text.rfind(std::string(kFileCountPrefix), 0), 0u) << text;
    ++running;
  }
  EXPECT_GT(running, 0u);
  EXPECT_NE(std::find(count->shown.begin(), count->shown.end(), Count(2)), count->shown.end())
      << "the walk of the first folder finds two files";
}

TEST_F(SearchCommand, TheCountShownNeverGoesDownAndEndsAtTheFinalCount) {
  // More files than the first folder holds, spread over levels, so the walk's count and the
  // fill's would cross.
  for (int i = 0; i < 6; ++i) MakeFile(h.data + "/sub1/deep/f" + std::to_string(i) + ".txt");
  std::string during_sort;
  activity->on_shown = [&](const std::string& text) {
    if (text == kPhaseSorting) during_sort = h.Panel(kCountPanel);
  };
  for (auto interval : {SearchHost::Clock::duration::zero(),
                        SearchHost::Clock::duration(std::chrono::microseconds(50))}) {
    SCOPED_TRACE(interval.count());
    h.form->Host().SetPumpInterval(interval);
    count->shown.clear();
    h.Search();
    ASSERT_EQ(h.Rows(), 10u);
    EXPECT_EQ(during_sort, Count(10));
    ASSERT_FALSE(count->shown.empty());
    EXPECT_EQ(count->shown.back(), Count(10));
    // Every number painted from the walk's start to the end: none below the one before. The
    // panel is emptied before the walk (the last search's total stays until then) and once
    // before the total, as the command says.
    auto from = std::find(count->shown.begin(), count->shown.end(), "");
    ASSERT_NE(from, count->shown.end());
    uint64_t last = 0;
    for (const std::string& text : std::vector<std::string>(from, count->shown.end())) {
      if (text.empty()) continue;
      const uint64_t n = std::stoull(text.substr(kFileCountPrefix.size()));
      EXPECT_GE(n, last) << text;
      last = n;
    }
  }
}

TEST_F(SearchCommand, RecordsTheExtensionAndTheFolderInTheSettingsFile) {
  h.Search("txt");
  EXPECT_EQ(h.Rows(), 3u);  // d.csv is filtered out
  kova::Settings saved;
  kova::Load_Ini(saved, h.ini);
  EXPECT_EQ(saved.FindFolder, h.data);
  EXPECT_EQ(saved.List[0], "txt");
  ASSERT_EQ(h.form->ComboBox1->count(), 1);
  EXPECT_EQ(h.form->ComboBox1->itemText(0).toStdString(), "txt");
  EXPECT_EQ(h.form->ComboBox1->currentText().toStdString(), "txt");  // the typed text stays
}

TEST_F(SearchCommand, WithoutAMatchEndsWithZeroAndTheOutputCommandsOff) {
  h.Search("zzz");
  EXPECT_EQ(h.Rows(), 0u);
  EXPECT_EQ(h.Panel(kCountPanel), Count(0));
  EXPECT_EQ(h.Panel(kActivityPanel), kSearchDone);
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
  ExpectTreeReleased();
}

TEST_F(SearchCommand, ANewSearchEmptiesTheListAndTheCountBeforeItsWalk) {
  h.Search();
  ASSERT_EQ(h.Rows(), 4u);
  size_t rows_at_walk = 99;
  h.folders.on_open = [&](std::string_view) {
    if (rows_at_walk == 99) rows_at_walk = h.Rows();
  };
  count->shown.clear();
  h.Search();
  EXPECT_EQ(rows_at_walk, 0u);
  // The old count stays painted until the panel is emptied; no running count comes before that.
  auto emptied = std::find(count->shown.begin(), count->shown.end(), "");
  ASSERT_NE(emptied, count->shown.end());
  for (auto it = count->shown.begin(); it != emptied; ++it) EXPECT_EQ(*it, Count(4));
  EXPECT_EQ(h.Rows(), 4u);
}

// A Cancel clicked while the walk or the fill lets the window handle its events.
struct CancelCase {
  const char* phase_name;
  std::string_view phase_text;
};

class CancelDuring : public SearchCommand, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelDuring, LeavesAnEmptyListAndTheCancelledText) {
  activity->on_shown = [&](const std::string& text) {
    if (text == GetParam().phase_text) h.QueueCancelClick();
  };
  h.Search("txt");
  ExpectCancelledIdle();
  // The clean-up's own texts came after the phase; no later phase ran.
  auto at = [&](std::string_view text) {
    return std::find(activity->shown.begin(), activity->shown.end(), std::string(text));
  };
  ASSERT_NE(at(GetParam().phase_text), activity->shown.end());
  EXPECT_NE(at(kCancelling), activity->shown.end());
  EXPECT_EQ(at(kPhaseSorting), activity->shown.end());
  EXPECT_EQ(activity->shown.back(), kCancelled);
  // The extension of a cancelled search is in the history and the settings file all the same.
  kova::Settings saved;
  kova::Load_Ini(saved, h.ini);
  EXPECT_EQ(saved.List[0], "txt");
}

INSTANTIATE_TEST_SUITE_P(Phases, CancelDuring,
                         ::testing::Values(CancelCase{"Walk", kPhaseWalking},
                                           CancelCase{"Fill", kPhaseFilling}),
                         [](const auto& info) { return std::string(info.param.phase_name); });

TEST_F(SearchCommand, ACancelDuringTheSortsHasNoEffect) {
  activity->on_shown = [&](const std::string& text) {
    if (text == kPhaseSorting) h.QueueCancelClick();
  };
  h.Search();
  EXPECT_EQ(h.Panel(kActivityPanel), kSearchDone);
  Idle();  // the click is handled now, after the command, with Cancel already off
  EXPECT_EQ(h.Rows(), 4u);
  EXPECT_EQ(h.Panel(kCountPanel), Count(4));
  EXPECT_EQ(h.Panel(kActivityPanel), kSearchDone);
  EXPECT_EQ(GroupStates(h.form->Ops()), "-++++");
}

TEST_F(SearchCommand, ASettingsFileThatCannotBeWrittenEndsTheCommandBeforeTheSearch) {
  // A folder where the settings folder should be is a file: no one can write there, root neither.
  h.ini = h.dir / "blocker/KOVA.INI";
  MakeFile(h.dir / "blocker", "x");
  h.form.reset();
  h.Create();
  const std::string before = GroupStates(h.form->Ops());
  h.Search("txt");
  ASSERT_EQ(h.dialogs.errors.size(), 1u);
  EXPECT_EQ(h.dialogs.errors[0], "KOVA.INI に書き込めません");
  EXPECT_EQ(GroupStates(h.form->Ops()), before);
  EXPECT_EQ(h.Panel(kActivityPanel), "");
  EXPECT_EQ(h.Rows(), 0u);
  EXPECT_EQ(h.form->Values().List[0], "txt");  // the history changed in memory
}

TEST_F(SearchCommand, AFailureInTheWalkLeavesTheCancelledIdleStateAndShowsTheError) {
  h.folders.fail_reading = true;
  h.Search();
  ASSERT_EQ(h.dialogs.errors.size(), 1u);
  EXPECT_EQ(h.dialogs.errors[0], "フォルダを読めません");
  ExpectCancelledIdle();
  h.folders.fail_reading = false;
  h.Search();  // and the window goes on
  EXPECT_EQ(h.Rows(), 4u);
}

TEST_F(SearchCommand, AClosedWindowSavesAtOnceAndTheProgramEndsWhenTheSearchReturns) {
  bool closed = false;
  bool saved_at_close = false;
  h.folders.on_open = [&](std::string_view path) {
    if (closed || path == h.data) return;  // close at the first sub-folder
    std::filesystem::remove(h.ini);
    closed = h.form->close();
    saved_at_close = std::filesystem::exists(h.ini);
  };
  EXPECT_TRUE(h.SearchInEventLoopUntilQuit());
  EXPECT_TRUE(closed);
  EXPECT_TRUE(saved_at_close);
  EXPECT_FALSE(h.form->isVisible());
  // The search ran to its end before the program ended.
  EXPECT_EQ(h.Rows(), 4u);
  EXPECT_EQ(h.Panel(kActivityPanel), kSearchDone);
}

}  // namespace
}  // namespace kova::ui::test
