// The window as designed: every control with its name, place, hint and tab stop; the menus; the
// list's columns; the status bar; the font and size; the glyphs; and the two boxes of the window.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/panes.h"
#include "ui/qt_window_dialogs.h"
#include "window_harness.h"

namespace kova::ui::test {
namespace {

std::string S(const QString& q) { return q.toStdString(); }

class Layout : public ::testing::Test {
 protected:
  void SetUp() override { h.Create(); }
  WindowHarness h;
};

struct Placed {
  const char* name;
  QRect geometry;
  const char* hint;
  bool tab_stop;
};

TEST_F(Layout, ToolPanelControlsStandWhereDesignedWithTheirHintsAndTabStops) {
  const std::vector<Placed> table = {
      {"EndBitBtn", {8, 8, 25, 25}, "終了", false},
      // Reached by Tab after the extension box, so a volume can be chosen without a mouse.
      {"DriveComboBox1", {37, 11, 145, 18}, "ﾄﾞﾗｲﾌﾞの選択", true},
      // Not reached by Tab, as designed: F5 and Esc press them, and their hints say so.
      {"StartBitBtn", {188, 8, 25, 25}, "検索開始 (F5)", false},
      {"CancelBitBtn", {215, 8, 25, 25}, "検索取消 (Esc)", false},
      {"ClipBitBtn", {252, 8, 25, 25}, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ", true},
      {"CsvBitBtn", {279, 8, 25, 25}, "CSVﾌｧｲﾙへ出力", true},
      {"TextBitBtn", {306, 8, 25, 25}, "ﾃｷｽﾄﾌｧｲﾙへ出力", true},
      {"Label3", {344, 16, 60, 12}, "", false},
      {"ComboBox1", {416, 11, 57, 20}, "拡張子でファイルを絞り込む", true},
  };
  for (const Placed& p : table) {
    SCOPED_TRACE(p.name);
    auto* w = h.form->findChild<QWidget*>(p.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), h.form->Panel1);
    EXPECT_EQ(w->geometry(), p.geometry);
    EXPECT_EQ(S(w->toolTip()), p.hint);
    EXPECT_EQ((w->focusPolicy() & Qt::TabFocus) != 0, p.tab_stop);
  }
  EXPECT_EQ(S(h.form->Label3->text()), "拡張子検索");
  EXPECT_EQ(S(h.form->Label1->text()), "フォルダ");
  EXPECT_EQ(S(h.form->Label2->text()), "詳細");
  EXPECT_EQ(S(h.form->DirectoryListBox1->toolTip()), "ﾌｫﾙﾀﾞの選択");
  EXPECT_NE(h.form->DirectoryListBox1->focusPolicy() & Qt::TabFocus, 0);
  EXPECT_NE(h.form->ListView1->focusPolicy() & Qt::TabFocus, 0);
  EXPECT_TRUE(h.form->ComboBox1->isEditable());
  EXPECT_EQ(S(h.form->windowTitle()), "ザンテル");
}

TEST_F(Layout, ButtonsShowTheirOwn16PixelGlyphsAndNoCaption) {
  for (QPushButton* b : {h.form->EndBitBtn, h.form->StartBitBtn, h.form->CancelBitBtn,
                         h.form->ClipBitBtn, h.form->CsvBitBtn, h.form->TextBitBtn}) {
    SCOPED_TRACE(S(b->objectName()));
    EXPECT_TRUE(b->text().isEmpty());
    EXPECT_EQ(b->iconSize(), QSize(16, 16));
    QImage glyph = b->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(glyph.isNull());
    int drawn = 0;
    for (int y = 0; y < glyph.height(); ++y)
      for (int x = 0; x < glyph.width(); ++x) drawn += qAlpha(glyph.pixel(x, y)) > 0;
    EXPECT_GT(drawn, 40);
  }
}

// True when `big` is `small` with every pixel blown up to a square: nothing drawn at the finer
// resolution.
bool IsBlownUp(const QImage& small, const QImage& big, int ratio) {
  for (int y = 0; y < big.height(); ++y)
    for (int x = 0; x < big.width(); ++x)
      if (big.pixel(x, y) != small.pixel(x / ratio, y / ratio)) return false;
  return true;
}

TEST_F(Layout, GlyphsAndTheDriveIconHoldADrawingForEachPixelRatio) {
  std::vector<std::pair<std::string, QIcon>> icons;
  for (QPushButton* b : {h.form->EndBitBtn, h.form->StartBitBtn, h.form->CancelBitBtn,
                         h.form->ClipBitBtn, h.form->CsvBitBtn, h.form->TextBitBtn})
    icons.emplace_back(S(b->objectName()), b->icon());
  ASSERT_GT(h.form->DriveComboBox1->count(), 0);
  icons.emplace_back("drive", h.form->DriveComboBox1->itemIcon(0));
  int finer = 0;
  for (const auto& [name, icon] : icons) {
    SCOPED_TRACE(name);
    const QList<QSize> sizes = icon.availableSizes();
    for (int ratio : {1, 2, 3}) EXPECT_TRUE(sizes.contains(QSize(16 * ratio, 16 * ratio)));
    // What a button of 16x16 asks for on a screen scaled by 2 and by 3: the drawing made for it,
    // not the 16-pixel one scaled.
    const QImage one = icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(one.size(), QSize(16, 16));
    for (int ratio : {2, 3}) {
      const QImage big = icon.pixmap(QSize(16, 16), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(big.size(), QSize(16 * ratio, 16 * ratio));
      finer += !IsBlownUp(one, big, ratio);
    }
  }
  // The glyphs with curves or slants (all but the clipboard, which is all straight lines) come
  // out finer than blown-up pixels.
  EXPECT_GE(finer, 2 * 6);
}

TEST_F(Layout, TabMovesAmongTheOutputButtonsAndTheExtensionBoxThenTheVolumeAndTheLists) {
  h.Search();  // the output buttons are on after a search with rows
  h.form->ClipBitBtn->setFocus();
  std::vector<std::string> visited;
  for (int i = 0; i < 7; ++i) {
    QWidget* at = h.form->focusWidget();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(at, &tab);
    QWidget* now = h.form->focusWidget();
    // The extension box's edit field holds the focus for the box.
    if (now != nullptr && now->parentWidget() == h.form->ComboBox1) now = h.form->ComboBox1;
    visited.push_back(now ? S(now->objectName()) : "none");
  }
  // The designed order first; the volume box and the two lists come after it.
  EXPECT_EQ(visited,
            (std::vector<std::string>{"CsvBitBtn", "TextBitBtn", "ComboBox1", "DriveComboBox1",
                                      "DirectoryListBox1", "ListView1", "ClipBitBtn"}));
}

TEST_F(Layout, MenusHoldEveryItemWithItsCaptionInOrder) {
  struct Item {
    const char* name;
    const char* caption;  // "-" for a separator
  };
  const std::vector<std::pair<QMenu*, std::vector<Item>>> menus = {
      {h.form->M_File,
       {{"M_File_Csv", "CSVﾌｧｲﾙへ出力"},
        {"M_File_Text", "ﾃｷｽﾄﾌｧｲﾙへ出力"},
        {"M_File_Clip", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ"},
        {"M_File_Compare", "前回の一覧と比較(&D)..."},
        {"M_File_Line", "-"},
        {"M_File_Close", "閉じる(&X)"}}},
      {h.form->M_Option, {{"M_Option_Check", "見出しを付ける"}, {"M_Option_Set", "見出しの設定"}}},
      {h.form->M_Help,
       {{"M_Help_Contents", "目次(&C)"}, {"M_Help_Line", "-"}, {"M_Help_About", "ﾊﾞｰｼﾞｮﾝ情報(&A)..."}}},
  };
  std::vector<std::string> bar;
  for (QAction* a : h.form->menuBar()->actions()) bar.push_back(S(a->text()));
  EXPECT_EQ(bar, (std::vector<std::string>{"ﾌｧｲﾙ(&F)", "設定(&O)", "ﾍﾙﾌﾟ(&H)"}));
  for (const auto& [menu, items] : menus) {
    SCOPED_TRACE(S(menu->objectName()));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
      QAction* a = actions[static_cast<qsizetype>(i)];
      EXPECT_EQ(S(a->objectName()), items[i].name);
      if (std::string(items[i].caption) == "-") {
        EXPECT_TRUE(a->isSeparator());
      } else {
        EXPECT_EQ(S(a->text()), items[i].caption);
      }
      EXPECT_TRUE(a->shortcut().isEmpty());
      EXPECT_EQ(a->isCheckable(), a == h.form->M_Option_Check);
    }
  }
  EXPECT_FALSE(h.form->M_Option_Check->isChecked());
}

TEST_F(Layout, ListColumnsCarryTheHeadingsWidthsAndAlignments) {
  struct Col {
    const char* caption;
    int width;
    Qt::Alignment horizontal;
  };
  const std::vector<Col> columns = {{"パス名", 80, Qt::AlignLeft},   {"ファイル名", 80, Qt::AlignLeft},
                                    {"サイズ", 50, Qt::AlignRight},  {"属性", 40, Qt::AlignLeft},
                                    {"更新日", 80, Qt::AlignLeft},   {"更新時間", 70, Qt::AlignLeft}};
  h.Search();
  QAbstractItemModel* model = h.form->ListView1->model();
  ASSERT_EQ(model->columnCount(), 6);
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    const Col& col = columns[static_cast<size_t>(c)];
    EXPECT_EQ(S(model->headerData(c, Qt::Horizontal).toString()), col.caption);
    EXPECT_EQ(h.form->ListView1->horizontalHeader()->sectionSize(c), col.width);
    auto align = Qt::Alignment(model->index(0, c).data(Qt::TextAlignmentRole).toInt());
    EXPECT_EQ(align & Qt::AlignHorizontal_Mask, col.horizontal);
  }
  EXPECT_FALSE(h.form->ListView1->isSortingEnabled());
  EXPECT_FALSE(h.form->ListView1->verticalHeader()->isVisible());
  EXPECT_EQ(h.form->ListView1->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(Layout, StatusBarHasThreeSunkenPanelsAtTheDesignedWidthsAndASizeGrip) {
  // The grip lies over the bar's bottom-right corner.
  auto* grip = h.form->StatusBar1->findChild<QSizeGrip*>();
  ASSERT_NE(grip, nullptr);
  EXPECT_TRUE(grip->isVisible());
  EXPECT_EQ(grip->geometry().right(), h.form->StatusBar1->width() - 1);
  EXPECT_EQ(grip->geometry().bottom(), h.form->StatusBar1->height() - 1);
  for (QLabel* panel : h.form->StatusPanels) {
    EXPECT_TRUE(h.form->StatusBar1->isAncestorOf(panel));
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
  }
  // Pixels 0 to 250, 250 to 400, then to the bar's end.
  auto left = [&](int i) {
    return h.form->StatusPanels[static_cast<size_t>(i)]->mapTo(h.form->StatusBar1, QPoint(0, 0)).x();
  };
  EXPECT_EQ(left(0), 0);
  EXPECT_EQ(left(1) - left(0), 250);
  EXPECT_EQ(left(2) - left(0), 400);
  EXPECT_EQ(h.form->StatusPanels[0]->width(), 250);
  EXPECT_EQ(h.form->StatusPanels[1]->width(), 150);
  // The last one reaches to the bar's end (the grip lies over it) whatever the bar's width.
  EXPECT_EQ(left(2) + h.form->StatusPanels[2]->width(), h.form->StatusBar1->width());
  const int before = h.form->StatusPanels[2]->width();
  h.form->resize(h.form->width() + 100, h.form->height());
  Idle();
  EXPECT_EQ(h.form->StatusPanels[2]->width(), before + 100);
  EXPECT_EQ(h.form->StatusPanels[0]->width(), 250);
}

TEST_F(Layout, PanelsAreEmptyWhenTheWindowIsMadeAndTheLayoutHasTheDesignedSize) {
  WindowHarness fresh;
  fresh.Create(false);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fresh.Panel(i), "");
  fresh.form->show();  // lays the window out (and, with no volume chosen, fills the volume box)
  Idle();
  TMainForm& f = *fresh.form;
  EXPECT_EQ(f.width(), 547);
  EXPECT_EQ(f.centralWidget()->height() + f.StatusBar1->height(), 255);
  EXPECT_EQ(f.Panel1->height(), 40);
  EXPECT_EQ(f.Bevel1->height(), 3);
  EXPECT_EQ(f.Panel2->width(), 185);
  EXPECT_EQ(f.Panel3->width(), 3);
  EXPECT_EQ(f.Panel3->x(), 185);
  EXPECT_EQ(f.Panel4->x(), 188);
  EXPECT_EQ(f.Panel4->width(), 359);
  EXPECT_EQ(f.StatusBar1->height(), 19);
  // A list of whole 16-pixel lines: its height less its frame is a multiple of 16.
  const int lines = f.DirectoryListBox1->height() - 2 * f.DirectoryListBox1->frameWidth();
  EXPECT_EQ(lines % DirectoryListBox::kItemHeight, 0);
}

TEST_F(Layout, TheFontIsTheJapaneseInterfaceFontTwelvePixelsHigh) {
  const QFont font = h.form->font();
  EXPECT_EQ(font.pixelSize(), 12);
  ASSERT_GE(font.families().size(), 2);
  EXPECT_EQ(S(font.families()[0]), "MS PGothic");
  EXPECT_EQ(S(font.families()[1]), "IPAPGothic");
  EXPECT_EQ(h.form->ListView1->font().pixelSize(), 12);
}

TEST_F(Layout, WideningTheWindowWidensTheDetailPaneOnly) {
  const int pane = h.form->Panel2->width();
  const int detail = h.form->Panel4->width();
  const QRect start = h.form->StartBitBtn->geometry();
  h.form->resize(h.form->width() + 120, h.form->height());
  Idle();
  EXPECT_EQ(h.form->Panel2->width(), pane);
  EXPECT_EQ(h.form->Panel4->width(), detail + 120);
  EXPECT_EQ(h.form->StartBitBtn->geometry(), start);
}

// A volume root longer than the drive box keeps its beginning and its end, "…" between, as the
// box draws it; a short one is shown whole.
TEST(DriveBox, ALongRootIsCutInTheMiddle) {
  WindowHarness h;
  const std::string deep = h.vol_a + "/mnt/backups/2026/december/the-thirty-first/last-disk";
  MakeFile(deep + "/f.txt");
  h.volumes.volumes[deep] = {deep, "", 1457664, 0};
  h.volumes.volumes["/"] = {"/", "", 1457664, 0};
  h.Create();
  DriveComboBox* box = h.form->DriveComboBox1;
  h.PickVolume(deep);
  const QString full = box->currentText();
  ASSERT_EQ(full.toStdString(), deep);
  const QString shown = box->ShownText();
  const QChar ellipsis(0x2026);
  ASSERT_EQ(shown.count(ellipsis), 1) << shown.toStdString();
  const QString head = shown.section(ellipsis, 0, 0), tail = shown.section(ellipsis, 1, 1);
  EXPECT_GE(head.size(), 3);
  EXPECT_GE(tail.size(), 3) << "the end of a deep mount point tells it apart";
  EXPECT_TRUE(full.startsWith(head)) << shown.toStdString();
  EXPECT_TRUE(full.endsWith(tail)) << shown.toStdString();
  EXPECT_LT(box->fontMetrics().horizontalAdvance(shown), box->width() - box->iconSize().width());

  h.PickVolume("/");
  EXPECT_EQ(box->ShownText(), QStringLiteral("/"));
}

TEST(WindowBoxes, TheNotReadyBoxHasCancelLeftAndRetryRightAsDefault) {
  auto box = MakeNotReadyBox(nullptr, "ドライブ /media/cd: の準備ができていません。");
  box->show();
  auto* cancel = box->findChild<QPushButton*>("CancelButton");
  auto* retry = box->findChild<QPushButton*>("RetryButton");
  ASSERT_NE(cancel, nullptr);
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(S(box->windowTitle()), "ｴﾗｰ");
  EXPECT_EQ(S(box->findChild<QLabel*>("MessageLabel")->text()),
            "ドライブ /media/cd: の準備ができていません。");
  EXPECT_EQ(S(cancel->text()), "ｷｬﾝｾﾙ");
  EXPECT_EQ(S(retry->text()), "再試行(&R)");
  EXPECT_LT(cancel->x(), retry->x());
  EXPECT_TRUE(retry->isDefault());
  EXPECT_FALSE(cancel->isDefault());

  QTest::keyClick(box.get(), Qt::Key_Escape);
  EXPECT_EQ(box->result(), QDialog::Rejected);  // Cancel
  box->show();
  QTest::keyClick(retry, Qt::Key_Return);
  EXPECT_EQ(box->result(), QDialog::Accepted);  // Retry
}

TEST(WindowBoxes, TheApplicationErrorBoxAddsAFullStopUnderTheTitle) {
  auto box = MakeApplicationErrorBox(nullptr, "KOVA.INI に書き込めません");
  EXPECT_EQ(S(box->windowTitle()), "ザンテル");
  EXPECT_EQ(S(box->text()), "KOVA.INI に書き込めません.");
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->standardButton(box->buttons()[0]), QMessageBox::Ok);
}

}  // namespace
}  // namespace kova::ui::test
