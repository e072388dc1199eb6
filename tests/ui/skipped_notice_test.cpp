// Folders a search could not read: after the search a notice under the list says how many, the
// status texts stay as the search command sets them, the notice's button opens the box that
// names each folder with the system's reason, and those lines can be copied.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "ui/directory_list_box.h"
#include "ui/panes.h"
#include "ui/skipped_folders.h"
#include "ui/status_texts.h"
#include "window_harness.h"

namespace kova::ui::test {
namespace {

std::string S(const QString& q) { return q.toStdString(); }

class Skipped : public ::testing::Test {
 protected:
  void SetUp() override {
    h.folders.refuse = {{h.data + "/sub1", EACCES}, {h.data + "/sub2", EIO}};
    h.Create();
  }
  SkippedNotice* Notice() { return h.form->SkippedNotice1; }
  WindowHarness h;
};

TEST_F(Skipped, ASearchThatPassedFoldersBySaysHowManyBesideTheUnchangedStatusTexts) {
  EXPECT_FALSE(Notice()->isVisible());
  const int list_height = h.form->ListView1->height();
  h.Search();
  ASSERT_EQ(h.Rows(), 2u);  // the two files of the searched folder itself
  EXPECT_EQ(h.Panel(kCountPanel), std::string(kFileCountPrefix) + "2");
  EXPECT_EQ(h.Panel(kActivityPanel), kSearchDone);
  ASSERT_TRUE(Notice()->isVisible());
  EXPECT_EQ(S(Notice()->Text()->text()), "2 個のフォルダを読めませんでした");
  // Under the list, which gives up the notice's height, inside the detail pane.
  EXPECT_EQ(Notice()->parentWidget(), h.form->Panel4);
  EXPECT_LT(h.form->ListView1->height(), list_height);
  EXPECT_LE(h.form->ListView1->geometry().bottom(), Notice()->geometry().top());
  EXPECT_GT(Notice()->Button()->width(), 0);
  // Reached by Tab from the list, and read by a screen reader.
  EXPECT_NE(Notice()->Button()->focusPolicy() & Qt::TabFocus, 0);
  h.form->ListView1->setFocus();
  QTest::keyClick(h.form->ListView1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Notice()->Button());
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(Notice()->Button());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(S(button->text(QAccessible::Name)), "一覧を表示");
  EXPECT_NE(S(button->text(QAccessible::Description)).find("2 個のフォルダを読めませんでした"),
            std::string::npos);

  // The button names the folders with their reasons (in the order the walk met them, which is
  // the file system's).
  Notice()->Button()->click();
  ASSERT_EQ(h.dialogs.skipped_boxes.size(), 1u);
  auto folders = h.dialogs.skipped_boxes[0];
  std::sort(folders.begin(), folders.end(),
            [](const SkippedFolder& a, const SkippedFolder& b) { return a.path < b.path; });
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].path, h.data + "/sub1");
  EXPECT_EQ(folders[0].error, EACCES);
  EXPECT_EQ(folders[1].path, h.data + "/sub2");
  EXPECT_EQ(folders[1].error, EIO);
}

// The splitter dragged until the detail pane is narrow: the text and the button never overlap,
// the button's caption is whole, and a text that does not fit ends in "…" with the whole of it
// in its tooltip.
TEST_F(Skipped, AtANarrowDetailPaneTheNoticeNeitherOverlapsNorCutsMidGlyph) {
  h.Search();
  ASSERT_TRUE(Notice()->isVisible());
  const QString full = QString::fromStdString("2 個のフォルダを読めませんでした");
  const int wide = h.form->Panel4->width();
  for (int detail : {wide, 239, 190, 144}) {
    SCOPED_TRACE(detail);
    // Dragged with the left button held, as the user does.
    const QPointF local(h.form->Panel4->width() - detail, 10);
    QMouseEvent move(QEvent::MouseMove, local, h.form->Panel3->mapToGlobal(local), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.form->Panel3, &move);
    Idle();
    ASSERT_EQ(h.form->Panel4->width(), detail);
    const QRect text = Notice()->Text()->geometry();
    const QRect button = Notice()->Button()->geometry();
    EXPECT_FALSE(text.intersects(button)) << "text " << text.x() << "+" << text.width()
                                          << ", button " << button.x() << "+" << button.width();
    EXPECT_TRUE(Notice()->rect().contains(text)) << text.right() << " " << Notice()->width();
    EXPECT_TRUE(Notice()->rect().contains(button)) << button.right() << " " << Notice()->width();
    EXPECT_GE(button.width(), Notice()->Button()->sizeHint().width()) << "the caption is whole";
    EXPECT_GE(button.height(), Notice()->Button()->sizeHint().height()) << "and not cut below";
    EXPECT_GE(text.height(), Notice()->Text()->sizeHint().height());
    EXPECT_EQ(Notice()->height(), Notice()->sizeHint().height()) << "the pane gives it its height";
    EXPECT_LE(Notice()->width(), detail);
    const QString shown = Notice()->Text()->text();
    const QFontMetrics metrics = Notice()->Text()->fontMetrics();
    EXPECT_LE(metrics.horizontalAdvance(shown), Notice()->Text()->contentsRect().width());
    if (shown == full) {
      EXPECT_TRUE(Notice()->Text()->toolTip().isEmpty());
    } else {
      EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << S(shown);
      EXPECT_TRUE(full.startsWith(shown.chopped(1))) << S(shown);
      EXPECT_EQ(Notice()->Text()->toolTip(), full);
    }
    if (detail == wide) {
      EXPECT_FALSE(Notice()->ButtonOnALineOfItsOwn());
    }
    if (detail == wide || detail == 239) {
      EXPECT_EQ(S(shown), S(full)) << "room for the whole text";
    }
    // The list above keeps its place over the notice.
    EXPECT_LE(h.form->ListView1->geometry().bottom(), Notice()->geometry().top());
  }
  EXPECT_TRUE(Notice()->ButtonOnALineOfItsOwn());
}

TEST_F(Skipped, TheNoticeGoesWithTheListItTellsOf) {
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const std::vector<Case> cases = {
      {"a search that reads everything", [&] {
         h.folders.refuse.clear();
         h.Search();
       }},
      {"another folder opened", [&] { h.form->DirectoryListBox1->SetDirectory(h.data + "/sub2"); }},
      {"another volume picked", [&] { h.PickVolume(h.vol_b); }},
      {"a cancelled search", [&] {
         h.folders.on_open = [&](std::string_view path) {
           if (path != h.data) h.form->CancelBitBtnClick();
         };
         h.Search();
         h.folders.on_open = nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.folders.refuse = {{h.data + "/sub1", EACCES}};
    h.form->DirectoryListBox1->SetDirectory(h.data);
    h.PickVolume(h.vol_a);
    h.form->DirectoryListBox1->SetDirectory(h.data);
    h.Search();
    ASSERT_TRUE(Notice()->isVisible());
    c.act();
    EXPECT_FALSE(Notice()->isVisible());
    EXPECT_TRUE(Notice()->Folders().empty());
  }
}

TEST(SkippedFoldersBox, NamesEachFolderWithTheSystemsReasonAndCopiesTheLines) {
  const std::vector<SkippedFolder> folders = {{"/srv/share/private", EACCES},
                                              {"/srv/share/ディスク", EIO}};
  const std::string expected = std::string("/srv/share/private: ") + std::strerror(EACCES) +
                               "\n/srv/share/ディスク: " + std::strerror(EIO) + "\n";
  EXPECT_EQ(SkippedFoldersText(folders), expected);

  auto box = MakeSkippedFoldersBox(nullptr, folders);
  box->show();
  EXPECT_EQ(S(box->windowTitle()), "読めなかったフォルダ");
  auto* list = box->findChild<QPlainTextEdit*>(QStringLiteral("SkippedList"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isReadOnly());
  EXPECT_EQ(S(list->toPlainText()) + "\n", expected);
  EXPECT_NE(list->textInteractionFlags() & Qt::TextSelectableByKeyboard, 0);
  // The lines can be selected and copied by keys, or all at once by the button.
  QApplication::clipboard()->clear();
  auto* copy = box->findChild<QPushButton*>(QStringLiteral("CopyButton"));
  ASSERT_NE(copy, nullptr);
  copy->click();
  EXPECT_EQ(S(QApplication::clipboard()->text()), expected);
  auto* close = box->findChild<QPushButton*>(QStringLiteral("CloseButton"));
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->isDefault());
  QTest::keyClick(box.get(), Qt::Key_Escape);
  EXPECT_FALSE(box->isVisible());
}

}  // namespace
}  // namespace kova::ui::test
