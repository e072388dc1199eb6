// The Qt dialogs behind the export and close questions: their captions, icons, buttons, default
// and Escape answers, and the save dialog's options, run modally and answered by key or click.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "modal.h"
#include "temp_folder.h"
#include "ui/qt_export_dialogs.h"

namespace kova::ui::testing {
namespace {

// The box is built and inspected without being run, so no event loop or scripted answer is needed.
// The factory hands the Yes button back through `yes`, which lets the default button be compared
// as an object and not by its caption.
TEST(QtExportDialogsTest, OverwriteQuestionIsAnErrorBoxWithYesDefaultAndNoOnEscape) {
  QAbstractButton* yes = nullptr;
  auto box = MakeOverwriteBox(QStringLiteral("/x/a.csv に上書きしますか？"), nullptr, &yes);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("ｴﾗｰ"));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->text(), QStringLiteral("/x/a.csv に上書きしますか？"));
  ASSERT_EQ(box->buttons().size(), 2);
  EXPECT_EQ(box->defaultButton(), yes);
  EXPECT_EQ(yes->text(), QStringLiteral("はい(&Y)"));
  // The box has never been shown, so this is the button set explicitly as the Escape answer, not
  // one that Qt picks by itself when a box opens.
  EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("いいえ(&N)"));
}

TEST(QtExportDialogsTest, OverwriteAnswers) {
  struct Case {
    const char* what;
    std::function<void(QWidget*)> act;
    bool answer;
  };
  // Enter takes the default button and so overwrites, while Escape and the close box must both end
  // as No, so that leaving the question never costs the user a file. Alt+N goes through
  // PressMnemonic because a shortcut key sent before the box is active would be lost.
  const Case cases[] = {
      {"Enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, true},
      {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, false},
      {"close box", [](QWidget* w) { w->close(); }, false},
      {"Alt+N", [](QWidget* w) { PressMnemonic(w, Qt::Key_N); }, false},
  };
  QtExportDialogs dialogs(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // WhenModal must be armed first: AskOverwrite blocks in the dialog's own event loop, and only
    // a timer started beforehand can act on the box from inside it.
    WhenModal(c.act);
    EXPECT_EQ(dialogs.AskOverwrite("/x/a.csv に上書きしますか？"), c.answer);
  }
}

TEST(QtExportDialogsTest, PlainMessageBoxHasTheTitleOneOkAndNoIcon) {
  // The message is the path with "I/O Error" joined straight on, without a separator. The box must
  // show it unchanged.
  auto box = MakePlainMessageBox(QStringLiteral("/x/a.csvI/O Error"), nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("ザンテル"));
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
  EXPECT_EQ(box->text(), QStringLiteral("/x/a.csvI/O Error"));
  EXPECT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

TEST(QtExportDialogsTest, QuitWithoutSavingDefaultsToStaying) {
  QAbstractButton* yes = nullptr;
  auto box = MakeQuitWithoutSavingBox(QStringLiteral("q"), nullptr, &yes);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("ザンテル"));
  // Both the default and the Escape button are only required to differ from Yes: no reflex key may
  // throw the settings away.
  EXPECT_NE(box->defaultButton(), yes);
  EXPECT_NE(box->escapeButton(), yes);
  QtExportDialogs dialogs(nullptr);
  WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
  EXPECT_FALSE(dialogs.AskQuitWithoutSaving("q"));
  // Alt+Y shows that Yes can still be reached on purpose. Together with the Return case above,
  // both answers of the question are covered.
  WhenModal([](QWidget* w) { PressMnemonic(w, Qt::Key_Y); });
  EXPECT_TRUE(dialogs.AskQuitWithoutSaving("q"));
}

SaveRequest CsvRequest(const std::string& folder) {
  // Both types have the pattern "*.CSV", so only the description or the position tells them apart.
  // The name after the list is the one proposed to the user, and the last field is the folder the
  // dialog opens in.
  return SaveRequest{{{"CSVﾌｧｲﾙ (*.CSV)", "*.CSV"}, {"CSVﾌｧｲﾙ UTF-8 (*.CSV)", "*.CSV"}},
                     "untitle.csv",
                     folder};
}

TEST(QtExportDialogsTest, SaveDialogAsksNothingItselfAndAddsNoExtension) {
  TempFolder temp;
  auto dialog = MakeSaveDialog(CsvRequest(temp.path()), nullptr);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  // Without this option Qt would put its own overwrite question, beside the one that AskOverwrite
  // provides.
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
  // Qt appends a default suffix to a name typed without an extension, so it has to stay empty for
  // such a name to be answered as typed.
  EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
  EXPECT_EQ(dialog->nameFilters(),
            QStringList({QStringLiteral("CSVﾌｧｲﾙ (*.CSV)"), QStringLiteral("CSVﾌｧｲﾙ UTF-8 (*.CSV)")}));
  EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("CSVﾌｧｲﾙ (*.CSV)"));
  EXPECT_EQ(dialog->directory().absolutePath().toStdString(), temp.path());
}

TEST(QtExportDialogsTest, SaveDialogAnswersTheFullNameAndTheChosenType) {
  TempFolder temp;
  QtExportDialogs dialogs(nullptr);
  WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    // A failed ASSERT leaves only this lambda. The dialog then stays open until WhenModal rejects
    // it after 3000 ms, and the check on `answer` ends the test.
    ASSERT_NE(d, nullptr);
    d->selectNameFilter(QStringLiteral("CSVﾌｧｲﾙ UTF-8 (*.CSV)"));
    d->selectFile(QString::fromStdString(temp.File("list")));
    static_cast<QDialog*>(d)->accept();  // QFileDialog::accept checks the name and chooses
  });
  const auto answer = dialogs.AskSaveFile(CsvRequest(temp.path()));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->path, temp.File("list"));
  // Index 1 with two equal patterns shows that the answer follows the chosen entry: a lookup by
  // "*.CSV" would find index 0.
  EXPECT_EQ(answer->type_index, 1u);

  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_FALSE(dialogs.AskSaveFile(CsvRequest(temp.path())).has_value());
}

// Picks file type `index` in the dialog's type list as a user does, by keys on the closed list.
void PickType(QFileDialog* d, int index) {
  // This is the object name Qt gives the type list in its own widget dialog. A native platform
  // dialog has no such child, so the lookup also requires the Qt one.
  auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  // Each key press moves one entry, so going from 0 to 2 selects type 1 on the way, as it would
  // for a user. `index` must be an entry of the list, because the loops end only when it is
  // reached.
  types->setFocus();
  while (types->currentIndex() < index) QTest::keyClick(types, Qt::Key_Down);
  while (types->currentIndex() > index) QTest::keyClick(types, Qt::Key_Up);
}

TEST(QtExportDialogsTest, SwitchingTheFileTypeKeepsTheTypedNameAndTheAnswerIsThatName) {
  TempFolder temp;
  WriteBytes(temp.File("mylist.txt"), "already here");  // the file the user means
  // Types of different patterns in any number, so the listing is seen to follow the type.
  const SaveRequest request{{{"ﾃｷｽﾄﾌｧｲﾙ (*.TXT)", "*.TXT"},
                             {"ﾃｷｽﾄﾌｧｲﾙ UTF-8 (*.TXT)", "*.TXT"},
                             {"CSVﾌｧｲﾙ (*.CSV)", "*.CSV"}},
                            "untitle.txt",
                            temp.path()};
  struct Case {
    const char* typed;
    std::vector<int> picks;  // the types chosen one after another
    size_t answered_type;
  };
  // The picks {2, 0, 1} go to the CSV pattern and back, ending at type 1 with "*.TXT". The other
  // names check that mixed case, a missing extension and several dots survive a change of type.
  const Case cases[] = {
      {"mylist.txt", {1}, 1},
      {"mylist.txt", {2, 0, 1}, 1},
      {"Report.Csv", {2}, 2},
      {"noext", {1, 2}, 2},
      {"two.dots.tar.gz", {2, 1}, 1},
  };
  QtExportDialogs dialogs(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<QString> shown;
    QStringList listed;
    WhenModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setFocus();
      name->selectAll();
      QTest::keyClicks(name, QString::fromUtf8(c.typed));
      for (int pick : c.picks) {
        PickType(d, pick);
        shown.push_back(name->text());
      }
      // Read while the dialog is still open, before Return closes it. If no model is found,
      // `listed` stays empty and the comparison with the pattern fails.
      if (auto* model = d->findChild<QFileSystemModel*>()) listed = model->nameFilters();
      QTest::keyClick(name, Qt::Key_Return);
    });
    const auto answer = dialogs.AskSaveFile(request);
    ASSERT_TRUE(answer.has_value());
    for (const QString& text : shown) EXPECT_EQ(text.toStdString(), c.typed);
    EXPECT_EQ(answer->path, temp.File(c.typed));
    EXPECT_EQ(answer->type_index, c.answered_type);
    EXPECT_EQ(listed, QStringList({QString::fromStdString(
                          request.types[c.answered_type].pattern)}));
  }
}

}  // namespace
}  // namespace kova::ui::testing

namespace kova::ui::testing {
namespace {

TEST(QtExportDialogsTest, OnlyTheUntouchedProposedNameFollowsATypeThatProposesItsOwn) {
  TempFolder temp;
  // The third type carries a proposed name of its own. The first two have none, so for them the
  // request's "untitle.csv" applies.
  const SaveRequest request{{{"CSVﾌｧｲﾙ (*.CSV)", "*.CSV"},
                             {"CSVﾌｧｲﾙ UTF-8 (*.CSV)", "*.CSV"},
                             {"Excelﾌﾞｯｸ (*.xlsx)", "*.xlsx", "untitle.xlsx"}},
                            "untitle.csv",
                            temp.path()};
  struct Case {
    const char* typed;  // null: the proposed name is left as it is
    std::vector<int> picks;
    std::vector<std::string> shown;  // the name after each pick
  };
  // In the third case type 1 keeps "untitle.csv", type 2 changes it to "untitle.xlsx" and the
  // return to type 1 restores it. The last case types the very name type 2 would propose, so
  // comparing texts is not enough to tell a proposal from the user's own entry.
  const Case cases[] = {
      {nullptr, {2}, {"untitle.xlsx"}},
      {nullptr, {2, 0}, {"untitle.xlsx", "untitle.csv"}},
      {nullptr, {1, 2, 1}, {"untitle.csv", "untitle.xlsx", "untitle.csv"}},
      {"mine.csv", {2}, {"mine.csv"}},
      {"untitle.xlsx", {1}, {"untitle.xlsx"}},  // typed: the CSV type does not take it back
  };
  QtExportDialogs dialogs(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "(proposed)");
    std::vector<std::string> shown;
    WhenModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      if (c.typed != nullptr) {
        name->setFocus();
        name->selectAll();
        // Sent as key strokes and not set as text, so that the dialog sees an edit by the user.
        QTest::keyClicks(name, QString::fromUtf8(c.typed));
      }
      for (int pick : c.picks) {
        PickType(d, pick);
        shown.push_back(name->text().toStdString());
      }
      QTest::keyClick(name, Qt::Key_Return);
    });
    const auto answer = dialogs.AskSaveFile(request);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(answer->path, temp.File(c.shown.back()));
  }
}

}  // namespace
}  // namespace kova::ui::testing
