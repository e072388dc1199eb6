// The window without a mouse and through a screen reader: F5 and Esc start and cancel a search,
// the folder list opens a folder from the keyboard, and every control reads its name through
// Qt's accessibility interface, each caption label linked to its control.

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ui/directory_list_box.h"
#include "ui/export_dialogs.h"
#include "ui/drive_combo_box.h"
#include "ui/panes.h"
#include "ui/status_texts.h"
#include "window_harness.h"

namespace kova::ui::test {
namespace {

std::string S(const QString& q) { return q.toStdString(); }

// The save dialog answered with one file; nothing else is asked.
class AnsweredSave final : public ExportDialogs {
 public:
  explicit AnsweredSave(std::string path) : path_(std::move(path)) {}
  std::optional<SaveAnswer> AskSaveFile(const SaveRequest&) override {
    ++asked;
    return SaveAnswer{path_, 0};
  }
  bool AskOverwrite(const std::string&) override { return false; }
  void ShowMessage(const std::string&) override {}
  bool AskQuitWithoutSaving(const std::string&) override { return false; }
  void SetClipboard(const std::string&, const std::string&) override {}
  int asked = 0;

 private:
  std::string path_;
};

class KeyboardAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    h.Create();
    QApplication::setActiveWindow(h.form.get());  // window keys go to the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.form.get()));
  }
  // A key pressed wherever the focus is now, as the window system delivers it.
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* at = QApplication::focusWidget();
    QTest::keyClick(at != nullptr ? at : h.form.get(), key, mods);
  }
  WindowHarness h;
};

TEST_F(KeyboardAccess, F5StartsASearchWhereverTheFocusIsAndOnlyWhileStartIsOn) {
  h.form->ComboBox1->setFocus();
  Press(Qt::Key_F5);
  EXPECT_EQ(h.Panel(kActivityPanel), kSearchDone);
  EXPECT_EQ(h.Rows(), 4u);

  // With Start off (after Cancel in the not-ready box) the key does nothing.
  h.volumes.Get(h.vol_b).not_ready_total = 1;
  h.dialogs.answers.push_back(NotReadyAnswer::Cancel);
  h.PickVolume(h.vol_b);
  ASSERT_FALSE(h.form->StartBitBtn->isEnabled());
  h.form->DriveComboBox1->setFocus();
  Press(Qt::Key_F5);
  EXPECT_EQ(h.Panel(kActivityPanel), "");
  EXPECT_EQ(h.Rows(), 0u);
}

TEST_F(KeyboardAccess, EscDuringTheWalkCancelsTheSearch) {
  bool pressed = false;
  h.folders.on_open = [&](std::string_view path) {
    if (pressed || path == h.data) return;  // at the first sub-folder
    pressed = true;
    // Delivered when the walk next lets the window handle its events.
    QMetaObject::invokeMethod(
        h.form.get(), [this] { Press(Qt::Key_Escape); }, Qt::QueuedConnection);
  };
  h.form->ListView1->setFocus();
  Press(Qt::Key_F5);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(h.Panel(kActivityPanel), kCancelled);
  EXPECT_EQ(h.Rows(), 0u);
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
  // Esc when no search runs does nothing, and is left to the control with the focus.
  auto* esc = h.form->findChild<QShortcut*>(QStringLiteral("CancelKey"));
  ASSERT_NE(esc, nullptr);
  EXPECT_FALSE(esc->isEnabled());
  Press(Qt::Key_Escape);
  EXPECT_EQ(h.Panel(kActivityPanel), kCancelled);
}

TEST_F(KeyboardAccess, ASearchFromTheKeyboardOnly) {
  // Tab from the extension box reaches the volume box, then the folder list.
  h.form->ComboBox1->setFocus();
  Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), h.form->DriveComboBox1);
  Press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), h.form->DirectoryListBox1);
  // Down from the current folder's line to its first sub-folder, Enter opens it.
  Press(Qt::Key_Down);
  Press(Qt::Key_Return);
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), h.data + "/sub1");
  Press(Qt::Key_F5);
  EXPECT_EQ(h.Panel(kActivityPanel), kSearchDone);
  ASSERT_EQ(h.Rows(), 1u);
  // The folder list was off during the search; the focus is back on it.
  EXPECT_EQ(QApplication::focusWidget(), h.form->DirectoryListBox1);
  // The result list is reached by Tab and its rows by the arrow keys.
  Press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), h.form->ListView1);
  Press(Qt::Key_Down);
  EXPECT_EQ(h.form->ListView1->currentIndex().row(), 0);
  // And Tab goes on to the first output button, which is on now, then the CSV one; Space
  // presses it and the save dialog's answer is written.
  Press(Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(S(QApplication::focusWidget()->objectName()), "ClipBitBtn");
  Press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), h.form->CsvBitBtn);
  AnsweredSave save(h.dir / "by-keys.csv");
  h.form->UseExportDialogs(save);
  Press(Qt::Key_Space);
  EXPECT_EQ(save.asked, 1);
  EXPECT_EQ(h.Panel(kActivityPanel), "出力完了");
  EXPECT_EQ(QApplication::focusWidget(), h.form->CsvBitBtn);  // back on the button pressed
  std::ifstream written(h.dir / "by-keys.csv", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(written), {}};
  EXPECT_EQ(bytes.rfind(h.data + "/sub1,c.txt,3,", 0), 0u) << bytes;
}

QAccessibleInterface* Access(QObject* o) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
  EXPECT_NE(iface, nullptr) << S(o->objectName());
  return iface;
}

TEST_F(KeyboardAccess, EveryControlHasAnAccessibleNameAndTheCaptionsLabelTheirControls) {
  struct Named {
    QWidget* widget;
    const char* name;
    const char* description;  // what the tooltip adds; nullptr: not checked
  };
  TMainForm& f = *h.form;
  // Held here: the table keeps only a pointer to the text.
  const std::string drive_name = f.DriveComboBox1->currentText().toStdString();
  const std::vector<Named> table = {
      {f.EndBitBtn, "終了", "終了"},
      // On this platform a list that is not editable reads the item shown as its name; what it
      // is for comes from its label, below.
      {f.DriveComboBox1, drive_name.c_str(), "ﾄﾞﾗｲﾌﾞの選択"},
      {f.StartBitBtn, "検索開始", "検索開始 (F5)"},
      {f.CancelBitBtn, "検索取消", "検索取消 (Esc)"},
      {f.ClipBitBtn, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ"},
      {f.CsvBitBtn, "CSVﾌｧｲﾙへ出力", "CSVﾌｧｲﾙへ出力"},
      {f.TextBitBtn, "ﾃｷｽﾄﾌｧｲﾙへ出力", "ﾃｷｽﾄﾌｧｲﾙへ出力"},
      {f.ComboBox1, "拡張子検索", "拡張子でファイルを絞り込む"},
      {f.DirectoryListBox1, "フォルダ", "ﾌｫﾙﾀﾞの選択"},
      {f.ListView1, "詳細", nullptr},
      {f.Panel3, "仕切り", nullptr},
      {f.StatusBar1->findChild<QSizeGrip*>(), "ウィンドウの大きさの変更", nullptr},
  };
  for (const Named& n : table) {
    ASSERT_NE(n.widget, nullptr);
    SCOPED_TRACE(S(n.widget->objectName()));
    QAccessibleInterface* iface = Access(n.widget);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(S(iface->text(QAccessible::Name)), n.name);
    if (n.description != nullptr) {
      EXPECT_EQ(S(iface->text(QAccessible::Description)), n.description);
    }
  }
  // The glyph buttons are push buttons to a screen reader, pressable through it.
  QAccessibleInterface* start = Access(f.StartBitBtn);
  EXPECT_EQ(start->role(), QAccessible::Button);
  ASSERT_NE(start->actionInterface(), nullptr);
  EXPECT_TRUE(start->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

  // Each caption is the label of its control, seen from both ends; the volume box's is not shown.
  auto* drive_label = f.Panel1->findChild<QLabel*>(QStringLiteral("DriveLabel"));
  ASSERT_NE(drive_label, nullptr);
  EXPECT_FALSE(drive_label->isVisible());
  EXPECT_EQ(S(drive_label->text()), "ﾄﾞﾗｲﾌﾞの選択");
  const std::vector<std::pair<QLabel*, QWidget*>> labelled = {{f.Label3, f.ComboBox1},
                                                              {f.Label1, f.DirectoryListBox1},
                                                              {f.Label2, f.ListView1},
                                                              {drive_label, f.DriveComboBox1}};
  for (const auto& [label, control] : labelled) {
    SCOPED_TRACE(S(label->text()));
    EXPECT_EQ(label->buddy(), control);
    bool found = false;
    // Qt's words: the caption is the control's Label, the control is Labelled by the caption.
    // Qt's lists report no relations of their own: there the caption is the name as well.
    const bool item_view = control == f.DirectoryListBox1 || control == f.ListView1;
    for (const auto& [other, relation] : Access(control)->relations(QAccessible::Label))
      found = found || (other->object() == label && relation == QAccessible::Label);
    EXPECT_TRUE(found || item_view) << "the control is labelled by its caption";
    if (item_view) {
      EXPECT_EQ(Access(control)->text(QAccessible::Name), label->text());
    }
    found = false;
    for (const auto& [other, relation] : Access(label)->relations(QAccessible::Labelled))
      found = found || other->object() == control;
    EXPECT_TRUE(found) << "the caption labels the control";
  }

  // The status panels read their text and say what they are for.
  f.Ops().ShowPanel(kActivityPanel, kSearchDone);
  QAccessibleInterface* activity = Access(f.StatusPanels[kActivityPanel]);
  EXPECT_EQ(S(activity->text(QAccessible::Name)), kSearchDone);
  EXPECT_EQ(S(activity->text(QAccessible::Description)), "処理の状況");
}

}  // namespace
}  // namespace kova::ui::test
