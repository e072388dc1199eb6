// The three menus and the wiring of every control to its handler. An ampersand marks an access
// key; no item has a shortcut key. Every handler runs inside Guarded(), so what it throws ends it
// with the application error box instead of reaching Qt's event loop.

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/main_form.h"
#include "ui/panes.h"
#include "ui/qt_text.h"
#include "ui/skipped_folders.h"

namespace kova::ui {

namespace {

QAction* Item(QMenu* menu, const char* name, std::string_view caption) {
  QAction* action = menu->addAction(ToQString(caption));
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

QAction* Line(QMenu* menu, const char* name) {
  QAction* action = menu->addSeparator();
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

QMenu* Menu(QMenuBar* bar, const char* name, std::string_view caption) {
  QMenu* menu = bar->addMenu(ToQString(caption));
  menu->setObjectName(QString::fromLatin1(name));
  menu->menuAction()->setObjectName(QString::fromLatin1(name));
  return menu;
}

}  // namespace

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  // The menu lists CSV, text, clipboard; the tool panel's buttons stand clipboard, CSV, text.
  M_File = Menu(bar, "M_File", "ﾌｧｲﾙ(&F)");
  M_File_Csv = Item(M_File, "M_File_Csv", "CSVﾌｧｲﾙへ出力");
  M_File_Text = Item(M_File, "M_File_Text", "ﾃｷｽﾄﾌｧｲﾙへ出力");
  M_File_Clip = Item(M_File, "M_File_Clip", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ");
  // Needs a list to compare, as the output commands do: it follows their enabled state.
  M_File_Compare = Item(M_File, "M_File_Compare", "前回の一覧と比較(&D)...");
  M_File_Compare->setEnabled(M_File_Csv->isEnabled());
  connect(M_File_Csv, &QAction::enabledChanged, M_File_Compare, &QAction::setEnabled);
  M_File_Line = Line(M_File, "M_File_Line");
  M_File_Close = Item(M_File, "M_File_Close", "閉じる(&X)");

  M_Option = Menu(bar, "M_Option", "設定(&O)");
  // The heading switch: clear at every start and never saved.
  M_Option_Check = Item(M_Option, "M_Option_Check", "見出しを付ける");
  M_Option_Check->setCheckable(true);
  M_Option_Check->setChecked(false);
  M_Option_Set = Item(M_Option, "M_Option_Set", "見出しの設定");

  M_Help = Menu(bar, "M_Help", "ﾍﾙﾌﾟ(&H)");
  M_Help_Contents = Item(M_Help, "M_Help_Contents", "目次(&C)");
  M_Help_Line = Line(M_Help, "M_Help_Line");
  M_Help_About = Item(M_Help, "M_Help_About", "ﾊﾞｰｼﾞｮﾝ情報(&A)...");
}

void TMainForm::ConnectHandlers() {
  auto on_click = [this](QPushButton* button, void (TMainForm::*handler)()) {
    connect(button, &QPushButton::clicked, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
  };
  auto on_trigger = [this](QAction* action, void (TMainForm::*handler)()) {
    connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
  };
  on_click(EndBitBtn, &TMainForm::EndBitBtnClick);
  on_click(StartBitBtn, &TMainForm::StartBitBtnClick);
  on_click(CancelBitBtn, &TMainForm::CancelBitBtnClick);
  on_click(ClipBitBtn, &TMainForm::ClipBitBtnClick);
  on_click(CsvBitBtn, &TMainForm::CsvBitBtnClick);
  on_click(TextBitBtn, &TMainForm::TextBitBtnClick);
  on_trigger(M_File_Csv, &TMainForm::CsvBitBtnClick);
  on_trigger(M_File_Text, &TMainForm::TextBitBtnClick);
  on_trigger(M_File_Clip, &TMainForm::ClipBitBtnClick);
  on_trigger(M_File_Compare, &TMainForm::M_File_CompareClick);
  on_trigger(M_File_Close, &TMainForm::EndBitBtnClick);
  on_trigger(M_Option_Check, &TMainForm::M_Option_CheckClick);
  on_trigger(M_Option_Set, &TMainForm::M_Option_SetClick);
  on_trigger(M_Help_Contents, &TMainForm::M_Help_ContentsClick);
  on_trigger(M_Help_About, &TMainForm::M_Help_AboutClick);

  connect(DriveComboBox1, &DriveComboBox::DriveChanged, this,
          [this] { Guarded([&] { DriveComboBox1Change(); }); });
  connect(DirectoryListBox1, &DirectoryListBox::DirectoryChanged, this,
          [this] { Guarded([&] { DirectoryListBox1Change(); }); });
  connect(SkippedNotice1, &SkippedNotice::ListRequested, this,
          [this] { Guarded([&] { SkippedNoticeClick(); }); });
  connect(Panel3, &SplitterPanel::PointerMoved, this,
          [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y) {
            Guarded([&] { Panel3MouseMove(buttons, modifiers, x, y); });
          });
}

}  // namespace kova::ui
