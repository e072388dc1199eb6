// A search whose records go past the window's budget: the list is not shown, a box offers to
// write the whole list from its runs on disk, and what it writes is what the same list shown in
// the window writes. A temporary folder that cannot take the runs ends the search with an error.
// On real widgets, with a budget of one byte so that a tree of a few files is past it.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "modal.h"
#include "scripted_dialogs.h"
#include "temp_folder.h"
#include "tests/export/zip_reader.h"
#include "tests/common/unprivileged.h"
#include "ui/large_list_offer.h"
#include "ui/main_form.h"
#include "ui/qt_window_dialogs.h"
#include "ui/status_texts.h"
#include "window_harness.h"

namespace kova::ui::testing {
namespace {

namespace fs = std::filesystem;
using test::GroupStates;
using test::WindowHarness;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  return names;
}

// The harness's tree, with a name in Japanese and one Shift-JIS cannot hold, and a window whose
// export dialogs are answered from a script.
class LargeList : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeFile(h.data + "/日本/表.txt", "日本");
    test::MakeFile(h.data + "/日本/\xF0\x9F\x98\x80.txt", "smile");  // U+1F600
    fs::create_directory(spill);
    h.Create();
    h.form->UseExportDialogs(answers);
  }

  // A search past its budget, its box answered `answer`.
  void SearchPastTheBudget(LargeListAnswer answer) {
    h.form->UseSearchBudget(1, spill);
    h.dialogs.large_list_answers.push_back(answer);
    h.Search();
  }

  WindowHarness h;
  ScriptedDialogs answers;
  TempFolder out;
  const std::string spill = out.File("spill");
};

constexpr size_t kFiles = 6;
const char kNotShownStates[] = "-+++-";  // idle, the output commands off: nothing to write

TEST_F(LargeList, TheBoxSaysSoAndTheListStaysEmpty) {
  SearchPastTheBudget(LargeListAnswer::Neither);
  ASSERT_EQ(h.dialogs.large_list_messages, std::vector<std::string>{LargeListMessage(kFiles)});
  EXPECT_EQ(h.Rows(), 0u);
  EXPECT_EQ(h.form->Model().Rows().size(), 0u) << "no row held behind the view either";
  EXPECT_EQ(h.Panel(kCountPanel), std::string(kFileCountPrefix) + std::to_string(kFiles));
  EXPECT_EQ(h.Panel(kActivityPanel), kListNotShown);
  EXPECT_EQ(GroupStates(h.form->Ops()), kNotShownStates);
  // Neither: no dialog, no file, no runs left behind.
  EXPECT_TRUE(answers.save_requests.empty());
  EXPECT_TRUE(Names(out.path()) == std::vector<std::string>{"spill"});
  EXPECT_TRUE(Names(spill).empty());
  EXPECT_TRUE(h.dialogs.errors.empty());
}

TEST_F(LargeList, TheMessageNamesTheCountAndTheOffer) {
  const std::string m = LargeListMessage(51234567);
  EXPECT_EQ(m.rfind("51234567 個のファイルの一覧は大きすぎる", 0), 0u) << m;
  EXPECT_NE(m.find("メモリ"), std::string::npos);
  EXPECT_NE(m.find("一覧全体をファイルへ出力"), std::string::npos);
}

TEST_F(LargeList, EachFileTypeWritesTheBytesOfTheListShownInTheWindow) {
  struct Case {
    const char* kind;
    LargeListAnswer answer;
    size_t type_index;
    bool heading;
  };
  const Case cases[] = {
      {"csv", LargeListAnswer::Csv, 0, false},  // Shift-JIS, with a "?" for the U+1F600
      {"csv", LargeListAnswer::Csv, 1, true},   // UTF-8 with a byte-order mark
      {"csv", LargeListAnswer::Csv, 2, true},   // for spreadsheets
      {"txt", LargeListAnswer::Text, 0, true},
      {"txt", LargeListAnswer::Text, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " type " + std::to_string(c.type_index));
    h.form->M_Option_Check->setChecked(c.heading);
    // The list shown in the window, written by its own button.
    h.form->UseSearchBudget(UINT64_MAX, spill);
    h.Search();
    ASSERT_EQ(h.Rows(), kFiles);
    const std::string shown = out.File(std::string("shown.") + c.kind);
    answers.Choose(shown, c.type_index);
    answers.overwrite_answer = true;
    (std::string(c.kind) == "csv" ? h.form->CsvBitBtn : h.form->TextBitBtn)->click();
    const std::vector<std::string> shown_notices = answers.messages;
    answers.messages.clear();

    // The same tree past the budget, written from the runs through the box.
    const std::string merged = out.File(std::string("merged.") + c.kind);
    answers.Choose(merged, c.type_index);
    answers.save_requests.clear();
    SearchPastTheBudget(c.answer);
    EXPECT_EQ(h.Rows(), 0u);
    ASSERT_EQ(answers.save_requests.size(), 1u);
    EXPECT_EQ(answers.save_requests[0].file_name, std::string("untitle.") + c.kind);
    EXPECT_EQ(ReadBytes(merged), ReadBytes(shown));
    EXPECT_GT(ReadBytes(merged).size(), 100u);
    EXPECT_EQ(answers.messages, shown_notices) << "the same notice of changed characters";
    answers.messages.clear();
    EXPECT_EQ(h.Panel(kActivityPanel), "出力完了");
    EXPECT_EQ(h.Panel(kCountPanel), std::string(kFileCountPrefix) + std::to_string(kFiles));
    EXPECT_EQ(GroupStates(h.form->Ops()), kNotShownStates) << "the export frees no output command";
    EXPECT_TRUE(Names(spill).empty()) << "the runs are gone with the search";
    EXPECT_TRUE(h.dialogs.errors.empty());
  }
}

TEST_F(LargeList, TheCsvDialogOffersEveryTypeOfTheCsvCommand) {
  SearchPastTheBudget(LargeListAnswer::Csv);  // the dialog is cancelled
  ASSERT_EQ(answers.save_requests.size(), 1u);
  std::vector<std::string> types;
  for (const FileType& t : answers.save_requests[0].types) types.push_back(t.description);
  EXPECT_EQ(types, (std::vector<std::string>{"CSVﾌｧｲﾙ (*.CSV)", "CSVﾌｧｲﾙ UTF-8 (*.CSV)",
                                             "CSVﾌｧｲﾙ 表計算用 UTF-8 (*.CSV)",
                                             "Excelﾌﾞｯｸ (*.xlsx)"}));
  EXPECT_EQ(h.Panel(kActivityPanel), kListNotShown) << "a cancelled dialog changes nothing";
  EXPECT_EQ(GroupStates(h.form->Ops()), kNotShownStates);
}

// The workbook is read from the runs twice (the columns are measured first): its parts are those
// of the workbook of the list shown, but for the time it was made.
TEST_F(LargeList, TheWorkbookHoldsTheCellsOfTheListShown) {
  h.form->M_Option_Check->setChecked(true);
  h.form->UseSearchBudget(UINT64_MAX, spill);
  h.Search();
  ASSERT_EQ(h.Rows(), kFiles);
  answers.Choose(out.File("shown.xlsx"), 3);
  h.form->CsvBitBtn->click();
  answers.Choose(out.File("merged.xlsx"), 3);
  SearchPastTheBudget(LargeListAnswer::Csv);
  auto shown = kova::test::ZipParts(ReadBytes(out.File("shown.xlsx")));
  auto merged = kova::test::ZipParts(ReadBytes(out.File("merged.xlsx")));
  ASSERT_EQ(shown.erase("docProps/core.xml"), 1u);
  ASSERT_EQ(merged.erase("docProps/core.xml"), 1u);
  EXPECT_TRUE(merged == shown);
  EXPECT_EQ(h.Panel(kActivityPanel), "出力完了");
  EXPECT_EQ(GroupStates(h.form->Ops()), kNotShownStates);
  EXPECT_TRUE(Names(spill).empty());
}

TEST_F(LargeList, AnExistingFileIsAskedAboutAsByTheCsvCommand) {
  const std::string name = out.File("old.txt");
  WriteBytes(name, "old content");
  answers.Choose(name, 1);
  answers.overwrite_answer = false;
  SearchPastTheBudget(LargeListAnswer::Text);
  EXPECT_EQ(answers.overwrite_questions, std::vector<std::string>{name + " に上書きしますか？"});
  EXPECT_EQ(ReadBytes(name), "old content");
}

TEST_F(LargeList, BelowTheBudgetTheListIsShownAndNoBoxComes) {
  h.form->UseSearchBudget(64ull << 20, spill);
  h.Search();
  EXPECT_EQ(h.Rows(), kFiles);
  EXPECT_EQ(h.Panel(kActivityPanel), kSearchDone);
  EXPECT_TRUE(h.dialogs.large_list_messages.empty());
  EXPECT_EQ(GroupStates(h.form->Ops()), "-++++");
}

// The search ends as a failed one: the error box, the list and the count panel empty, the
// window idle, nothing offered and nothing left in the folder.
void ExpectSpillFailure(WindowHarness& h, const std::string& folder) {
  ASSERT_EQ(h.dialogs.errors.size(), 1u);
  const std::string& e = h.dialogs.errors[0];
  EXPECT_EQ(e.rfind("一覧を一時ファイルに書き込めないため、検索を中止しました (", 0), 0u) << e;
  EXPECT_NE(e.find(folder), std::string::npos) << "names the folder: " << e;
  EXPECT_TRUE(h.dialogs.large_list_messages.empty());
  EXPECT_EQ(h.Rows(), 0u);
  EXPECT_EQ(h.Panel(kCountPanel), "");
  EXPECT_EQ(h.Panel(kActivityPanel), kCancelled);
  EXPECT_EQ(GroupStates(h.form->Ops()), kNotShownStates);
}

TEST_F(LargeList, AMissingTemporaryFolderEndsTheSearchWithItsReason) {
  const std::string missing = out.File("missing");
  h.form->UseSearchBudget(1, missing);
  h.Search();
  ExpectSpillFailure(h, missing);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(LargeList, AReadOnlyTemporaryFolderEndsTheSearchWithItsReason) {
  h.form.reset();  // made again by the user who cannot write the folder
  kova::test::RunUnprivileged([&] {
    ASSERT_EQ(chmod(spill.c_str(), 0555), 0);
    // Not shown: Qt paints on threads of its own, which a forked child does not have.
    h.Create(false);
    h.form->FormCreate();
    h.form->UseExportDialogs(answers);
    h.form->UseSearchBudget(1, spill);
    h.Search();
    ExpectSpillFailure(h, spill);
    EXPECT_TRUE(Names(spill).empty());
    h.form.reset();
  }, {h.dir.path(), out.path()});
}

TEST_F(LargeList, ATemporaryFolderThatFillsUpEndsTheSearchWithItsReason) {
  // Runs of some 30 KB in all, past a limit of 4 KB on the size of the process's files: a full
  // file system as the writing sees it ("File too large").
  for (int f = 0; f < 30; ++f)
    for (int i = 0; i < 20; ++i)
      test::MakeFile(h.data + "/many/" + std::to_string(f) + "/a name of some forty bytes, no. " +
                     std::to_string(i));
  h.form->UseSearchBudget(1, spill);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4096;  // the hard limit stays, so the old one can be set again
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  h.Search();
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, old_handler);
  ExpectSpillFailure(h, spill);
  EXPECT_NE(h.dialogs.errors.at(0).find("File too large"), std::string::npos);
  EXPECT_TRUE(Names(spill).empty()) << "nothing left behind";
}

TEST_F(LargeList, ACancelDuringTheWalkLeavesNoRunsAndAsksNothing) {
  // At the sub-folders, once the top folder's files went to a run.
  h.folders.on_open = [&](std::string_view path) {
    if (path != h.data) h.QueueCancelClick();
  };
  h.form->UseSearchBudget(1, spill);
  h.Search();
  EXPECT_TRUE(h.dialogs.large_list_messages.empty());
  EXPECT_EQ(h.Rows(), 0u);
  EXPECT_EQ(h.Panel(kActivityPanel), kCancelled);
  EXPECT_EQ(GroupStates(h.form->Ops()), kNotShownStates);
  EXPECT_TRUE(Names(spill).empty());
}

TEST_F(LargeList, AWindowClosedDuringTheSearchEndsWithoutTheBox) {
  bool closed = false;
  h.folders.on_open = [&](std::string_view path) {
    if (closed || path == h.data) return;  // close at the first sub-folder
    closed = h.form->close();
  };
  h.form->UseSearchBudget(1, spill);
  EXPECT_TRUE(h.SearchInEventLoopUntilQuit());
  EXPECT_TRUE(closed);
  EXPECT_TRUE(h.dialogs.large_list_messages.empty()) << "the program ends: nothing is asked";
  EXPECT_EQ(h.Panel(kActivityPanel), kListNotShown);
  EXPECT_TRUE(Names(spill).empty());
}

TEST(LargeListBox, EachButtonGivesItsAnswerAndEscapeNeither) {
  struct Case {
    const char* button;  // null: Escape
    LargeListAnswer answer;
  };
  const Case cases[] = {{"CsvButton", LargeListAnswer::Csv},
                        {"TextButton", LargeListAnswer::Text},
                        {"NeitherButton", LargeListAnswer::Neither},
                        {nullptr, LargeListAnswer::Neither}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button ? c.button : "Escape");
    QtWindowDialogs dialogs;
    WhenModal([&](QWidget* box) {
      if (c.button == nullptr)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->findChild<QPushButton*>(c.button)->click();
    });
    EXPECT_EQ(dialogs.LargeListBox(LargeListMessage(3)), c.answer);
  }
}

TEST(LargeListBox, TextsOrderAndDefault) {
  auto box = MakeLargeListBox(nullptr, LargeListMessage(3));
  box->show();
  std::vector<QPushButton*> buttons;
  for (const char* name : {"CsvButton", "TextButton", "NeitherButton"}) {
    buttons.push_back(box->findChild<QPushButton*>(name));
    ASSERT_NE(buttons.back(), nullptr) << name;
  }
  EXPECT_EQ(box->windowTitle().toStdString(), "ザンテル");
  EXPECT_EQ(box->findChild<QLabel*>("MessageLabel")->text().toStdString(), LargeListMessage(3));
  EXPECT_EQ(buttons[0]->text().toStdString(), "CSVﾌｧｲﾙ(&C)");
  EXPECT_EQ(buttons[1]->text().toStdString(), "ﾃｷｽﾄﾌｧｲﾙ(&T)");
  EXPECT_EQ(buttons[2]->text().toStdString(), "出力しない(&N)");
  EXPECT_LT(buttons[0]->x(), buttons[1]->x());
  EXPECT_LT(buttons[1]->x(), buttons[2]->x());
  EXPECT_TRUE(buttons[0]->isDefault());
  EXPECT_FALSE(buttons[1]->isDefault());
  EXPECT_FALSE(buttons[2]->isDefault());
}

}  // namespace
}  // namespace kova::ui::testing
