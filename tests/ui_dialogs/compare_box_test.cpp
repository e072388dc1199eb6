// The window's comparison with an old list, on real widgets: a search, its list written by the
// window's own CSV command, then the tree changed and searched again, and 前回の一覧と比較 with the
// file dialog and the box answered and driven from here.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <filesystem>
#include <functional>

#include "scripted_dialogs.h"
#include "temp_folder.h"
#include "ui/compare_box.h"
#include "ui/main_form.h"
#include "ui/qt_text.h"
#include "window_harness.h"

namespace kova::ui::testing {
namespace {

namespace fs = std::filesystem;
using test::WindowHarness;

// Stands in for the file dialog and the comparison box, so that a test can run the whole command
// through the real window. Triggering M_File_Compare asks AskOldList for a file, reads it, and
// either reports a message through the export dialogs or passes a filled box to ShowBox. The box
// is examined inside on_box, during that call, so old_list and on_box have to be set before the
// trigger. The fixture routes the window's save, clipboard and message requests to a second
// scripted object, which the box's own buttons use too.
class ScriptedCompareDialogs final : public CompareDialogs {
 public:
  std::optional<std::string> AskOldList(const std::string& folder) override {
    asked_in.push_back(folder);
    return old_list;
  }
  void ShowBox(CompareBox& box) override {
    ++boxes;
    if (on_box) on_box(box);
  }
  // Empty until a test sets it, which the command takes as a cancelled file dialog.
  std::optional<std::string> old_list;
  std::vector<std::string> asked_in;
  int boxes = 0;
  std::function<void(CompareBox&)> on_box;  // acts on the box while it is shown
};

std::string Cell(QTableView* table, int row, int column) {
  return ToBytes(table->model()->index(row, column).data().toString());
}

class CompareCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Create() makes the form, so it has to come before the two calls that give the form its
    // dialogs.
    h.Create();
    h.form->UseExportDialogs(answers);
    h.form->UseCompareDialogs(compare);
  }
  WindowHarness h;
  ScriptedDialogs answers;
  ScriptedCompareDialogs compare;
  TempFolder out;
};

TEST_F(CompareCommand, FollowsTheOutputCommandsEnabledState) {
  // No search has run yet, so there is no list to compare.
  EXPECT_FALSE(h.form->M_File_Compare->isEnabled());
  h.Search();
  EXPECT_TRUE(h.form->M_File_Compare->isEnabled());
  EXPECT_EQ(h.form->M_File_Compare->isEnabled(), h.form->M_File_Csv->isEnabled());
}

TEST_F(CompareCommand, ShowsWhatChangedSinceTheListTheWindowWrote) {
  h.Search();
  // The window's own Shift-JIS CSV, the type its dialog opens on.
  answers.Choose(out.File("old.csv"), 0);
  // The answer must be queued before the click, because the save dialog is asked for while the
  // click is handled.
  h.form->CsvBitBtn->click();
  ASSERT_TRUE(fs::exists(out.File("old.csv")));

  fs::remove(h.data + "/a.txt");
  // Rewriting the file would give it a new time, so the old one is kept here and put back below.
  const auto b_time = fs::last_write_time(h.data + "/b.txt");
  test::MakeFile(h.data + "/b.txt", "hello, world");
  fs::last_write_time(h.data + "/b.txt", b_time);  // only its size changes
  fs::rename(h.data + "/sub1/c.txt", h.data + "/sub2/c.txt");  // the same time: a move
  test::MakeFile(h.data + "/new.txt", "n");
  // The list in the window is now the new state, while the CSV still holds the old one.
  h.Search();

  compare.old_list = out.File("old.csv");
  compare.on_box = [&](CompareBox& box) {
    // Checks the model's consistency for as long as the box is examined, and aborts at the first
    // violation.
    QAbstractItemModelTester tester(box.Table()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Both lists have four rows, as one file went and one came. The moved file counts once as a
    // move, not as a removal plus an addition.
    EXPECT_EQ(ToBytes(box.Counts()->text()), "追加 1 件　削除 1 件　変更 1 件　移動 1 件（前回 4 行、今回 4 行）");
    // Asked relative to the box, because ShowBox here never puts it on the screen and isVisible()
    // would be false in any case.
    EXPECT_FALSE(box.Notes()->isVisibleTo(&box));
    QTableView* t = box.Table();
    // A failed ASSERT leaves only this lambda; the checks after trigger() still run.
    ASSERT_EQ(t->model()->rowCount(), 4);
    const std::string d = h.data;
    EXPECT_EQ(Cell(t, 0, 0) + " " + Cell(t, 0, 2), "削除 a.txt");
    EXPECT_EQ(Cell(t, 1, 0) + " " + Cell(t, 1, 2) + " " + Cell(t, 1, 7) + " " + Cell(t, 1, 9),
              "変更 b.txt サイズ " + std::string("5"));
    // Column 3 has the present size, the 12 bytes of "hello, world"; column 9 above has the former
    // one, 5.
    EXPECT_EQ(Cell(t, 1, 3), "12");
    EXPECT_EQ(Cell(t, 2, 0) + " " + Cell(t, 2, 2), "追加 new.txt");
    // A moved row stands under its new folder in column 1 and keeps the former folder in column 8.
    EXPECT_EQ(Cell(t, 3, 0) + " " + Cell(t, 3, 1) + " " + Cell(t, 3, 8),
              "移動 " + d + "/sub2 " + d + "/sub1");
    EXPECT_EQ(ToBytes(t->model()->headerData(0, Qt::Horizontal).toString()), "種別");
    EXPECT_EQ(ToBytes(t->model()->headerData(1, Qt::Horizontal).toString()), "パス名");

    box.CopyButton()->click();
    ASSERT_EQ(answers.clipboard.size(), 1u);
    // Only the first line is compared, and it is a row, not a heading. A removed file shows its
    // old size and time in the ordinary columns; the columns that stay empty are still written as
    // TABs.
    EXPECT_EQ(answers.clipboard[0].substr(0, answers.clipboard[0].find("\r\n")),
              "削除\t" + d + "\ta.txt\t2\t\t" + Cell(t, 0, 5) + "\t" + Cell(t, 0, 6) + "\t\t\t\t\t\t\t");

    answers.Choose(out.File("diff.txt"), 1);  // UTF-8
    box.TextButton()->click();
    const std::string bytes = ReadBytes(out.File("diff.txt"));
    // The UTF-8 type begins with the byte order mark.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("追加\t" + d + "\tnew.txt\t1\t"), std::string::npos) << bytes;
    EXPECT_EQ(answers.save_requests.back().types.size(), 2u);
  };
  h.form->M_File_Compare->trigger();
  // trigger() returns only after the box was handled, so the results can be checked at once. The
  // count also proves that the checks in on_box ran.
  EXPECT_EQ(compare.boxes, 1);
  EXPECT_EQ(compare.asked_in, std::vector<std::string>{out.path() + "/"});  // where the export went
  EXPECT_TRUE(h.dialogs.errors.empty());
}

TEST_F(CompareCommand, TheSameListHasNoDifferenceAndNothingToCopy) {
  h.Search();
  // The old list is a TAB-separated UTF-8 text this time, so the other export format is read back
  // as well.
  answers.Choose(out.File("old.txt"), 1);
  h.form->TextBitBtn->click();
  compare.old_list = out.File("old.txt");
  compare.on_box = [&](CompareBox& box) {
    EXPECT_EQ(box.Table()->model()->rowCount(), 0);
    EXPECT_FALSE(box.CopyButton()->isEnabled());
    EXPECT_FALSE(box.CsvButton()->isEnabled());
  };
  h.form->M_File_Compare->trigger();
  EXPECT_EQ(compare.boxes, 1);
}

TEST_F(CompareCommand, AFileThatIsNoListIsToldAndNoBoxShown) {
  h.Search();
  std::ofstream(out.File("people.csv"), std::ios::binary) << "name,age\r\nBob,3\r\n";
  compare.old_list = out.File("people.csv");
  h.form->M_File_Compare->trigger();
  EXPECT_EQ(compare.boxes, 0);
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0], out.File("people.csv") +
                                     " の 2 行目は、このプログラムが書き出す一覧の行ではありません。");
  // A workbook, and a file that is not there.
  std::ofstream(out.File("book.xlsx"), std::ios::binary) << std::string("PK\x03\x04", 4) << "rest";
  compare.old_list = out.File("book.xlsx");
  h.form->M_File_Compare->trigger();
  compare.old_list = out.File("gone.csv");
  h.form->M_File_Compare->trigger();
  EXPECT_EQ(compare.boxes, 0);
  // Messages add up over the three attempts, so this compares their order and shows that each gave
  // exactly one.
  EXPECT_EQ(answers.messages,
            (std::vector<std::string>{
                out.File("people.csv") + " の 2 行目は、このプログラムが書き出す一覧の行ではありません。",
                out.File("book.xlsx") + " は Excel ブックです。比較できるのは CSV とテキストの一覧です。",
                out.File("gone.csv") + " を読めません: No such file or directory"}));
}

TEST_F(CompareCommand, CancellingTheFileDialogDoesNothing) {
  h.Search();
  h.form->M_File_Compare->trigger();
  EXPECT_EQ(compare.asked_in.size(), 1u);
  // Neither a box nor a message: cancelling is not treated as an error.
  EXPECT_EQ(compare.boxes, 0);
  EXPECT_TRUE(answers.messages.empty());
}

}  // namespace
}  // namespace kova::ui::testing
