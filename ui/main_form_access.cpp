// The window for users of the keyboard and of screen readers, on top of the designed layout:
// F5 starts a search and Esc cancels it (the buttons are no tab stops, as designed), the
// volume box, the folder list and the result list join the end of the Tab order, every control
// has an accessible name, and each caption label is linked to the control it names.

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTableView>

#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/main_form.h"
#include "ui/panes.h"
#include "ui/qt_text.h"
#include "ui/skipped_folders.h"
#include "ui/status_texts.h"

namespace kova::ui {

namespace {

// Keeps a key's shortcut on exactly while its button is enabled, so the key is left to the
// focused control (Esc to a list, say) whenever the button could not be pressed anyway.
class FollowEnabled final : public QObject {
 public:
  FollowEnabled(QPushButton* button, QShortcut* shortcut) : QObject(shortcut), shortcut_(shortcut) {
    button->installEventFilter(this);
    shortcut_->setEnabled(button->isEnabled());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange)
      shortcut_->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
    return false;
  }

 private:
  QShortcut* shortcut_;
};

// A key that clicks `button` while it is enabled, wherever the focus is in the window.
void ClickOnKey(QWidget* window, const QKeySequence& key, QPushButton* button, const char* name) {
  auto* shortcut = new QShortcut(key, window);
  shortcut->setObjectName(QString::fromLatin1(name));
  shortcut->setAutoRepeat(false);  // a held key starts one search, not one per repeat
  new FollowEnabled(button, shortcut);
  QObject::connect(shortcut, &QShortcut::activated, button, [button] {
    if (button->isEnabled()) button->click();
  });
}

void Name(QWidget* w, std::string_view name) { w->setAccessibleName(ToQString(name)); }

void LabelFor(QLabel* label, QWidget* control) {
  label->setBuddy(control);
  control->setAccessibleName(label->text());
}

}  // namespace

void TMainForm::BuildKeyboardAndNames() {
  ClickOnKey(this, QKeySequence(Qt::Key_F5), StartBitBtn, "StartKey");
  ClickOnKey(this, QKeySequence(Qt::Key_Escape), CancelBitBtn, "CancelKey");
  // The hint says which key does the same.
  StartBitBtn->setToolTip(ToQString(std::string(kStartHint) + " (F5)"));
  CancelBitBtn->setToolTip(ToQString(std::string(kCancelHint) + " (Esc)"));

  // Tab moves among the output buttons and the extension box in the designed order, then on
  // to the volume box, the folder list and the result list, and back to the first.
  for (QWidget* w : {static_cast<QWidget*>(DriveComboBox1), static_cast<QWidget*>(DirectoryListBox1),
                     static_cast<QWidget*>(ListView1)})
    w->setFocusPolicy(Qt::StrongFocus);
  ListView1->setTabKeyNavigation(false);  // Tab leaves the list instead of moving along a row
  setTabOrder(ClipBitBtn, CsvBitBtn);
  setTabOrder(CsvBitBtn, TextBitBtn);
  setTabOrder(TextBitBtn, ComboBox1);
  setTabOrder(ComboBox1, DriveComboBox1);
  setTabOrder(DriveComboBox1, DirectoryListBox1);
  setTabOrder(DirectoryListBox1, ListView1);
  setTabOrder(ListView1, SkippedNotice1->Button());  // while the notice is shown

  // The glyph buttons are named by their hints (the hint is also their description, with the
  // key where there is one); the volume box by its hint; the other three by their captions.
  Name(EndBitBtn, "終了");
  Name(StartBitBtn, kStartHint);
  Name(CancelBitBtn, kCancelHint);
  Name(ClipBitBtn, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ");
  Name(CsvBitBtn, "CSVﾌｧｲﾙへ出力");
  Name(TextBitBtn, "ﾃｷｽﾄﾌｧｲﾙへ出力");
  Name(DriveComboBox1, "ﾄﾞﾗｲﾌﾞの選択");
  // A list that is not editable reads the item it shows as its name on this platform; a screen
  // reader says what the list is for from the label linked to it. The volume box has no caption
  // on the screen, so it gets one that is never shown, with its hint as the text.
  auto* drive_label = new QLabel(ToQString("ﾄﾞﾗｲﾌﾞの選択"), Panel1);
  drive_label->setObjectName(QStringLiteral("DriveLabel"));
  drive_label->hide();
  drive_label->setBuddy(DriveComboBox1);
  LabelFor(Label3, ComboBox1);
  LabelFor(Label1, DirectoryListBox1);
  DirectoryListBox1->setAccessibleDescription(DirectoryListBox1->toolTip());  // lists read no hint
  LabelFor(Label2, ListView1);
  Name(Panel3, "仕切り");
  if (auto* grip = StatusBar1->findChild<QSizeGrip*>()) Name(grip, "ウィンドウの大きさの変更");
  // A panel's text is what it reads; the description says what the panel is for.
  const char* panel_roles[kPanelCount] = {"容量", "ファイル数", "処理の状況"};
  for (int i = 0; i < kPanelCount; ++i)
    StatusPanels[static_cast<size_t>(i)]->setAccessibleDescription(ToQString(panel_roles[i]));
}

}  // namespace kova::ui
