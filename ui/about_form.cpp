/*
 * Builds a small fixed-size dialog and opens it in the middle of its screen. The constructor puts
 * a sunken panel, the icon, the labels and the button at fixed pixel positions with no layout, so
 * a longer text means new coordinates by hand. Qt's parent links own the widgets, and the member
 * pointers only refer to them. The icon is drawn at construction and again at each show by the
 * program, when the pixel ratio may have changed.
 */
#include "ui/about_form.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <string>

#include "kova_version.h"
#include "ui/window_font.h"
#include "ui/program_icon.h"

namespace kova::ui {

namespace {

// Both strings are read as UTF-8. The parent owns the label, so callers never delete it.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(name));
  label->move(x, y);
  label->adjustSize();  // every label sizes itself to its one line
  return label;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                          Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
  setFont(WindowFont());
  setFixedSize(292, 169);

  my_panel_ = new QFrame(this);
  my_panel_->setObjectName(QStringLiteral("MyPanel"));
  my_panel_->setGeometry(10, 10, 280, 100);
  my_panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);  // the lowered bevel

  logo_image_ = new QLabel(my_panel_);
  logo_image_->setObjectName(QStringLiteral("LogoImage"));
  logo_image_->setPixmap(ProgramIconPixmap(logo_image_->devicePixelRatioF()));
  logo_image_->setGeometry(10, 10, 32, 32);  // sized to its picture

  ok_button_ = new QPushButton(QStringLiteral("ＯＫ"), this);
  ok_button_->setObjectName(QStringLiteral("OkButton"));
  ok_button_->setGeometry(104, 136, 75, 25);
  ok_button_->setDefault(true);

  name_label_ = MakeLabel(my_panel_, "NameLabel", "ＫＯＶＡ  for  Windows 95", 60, 10);
  const std::string version = std::string("Version ") + kVersion;
  version_label_ = MakeLabel(my_panel_, "VersionLabel", version.c_str(), 100, 30);
  notice_label_ = MakeLabel(my_panel_, "NoticeLabel", "© 2026 KOVA project", 60, 50);
  contact_label_ =
      MakeLabel(my_panel_, "ContactLabel", "ご連絡は KOVA プロジェクトの課題票へ", 60, 70);

  connect(ok_button_, &QPushButton::clicked, this, &TAboutForm::OkButtonClick);
}

void TAboutForm::OkButtonClick() { reject(); }

void TAboutForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, such as a restore after minimising. Leaving
  // here keeps the dialog where the user moved it.
  if (event->spontaneous()) return;
  // Drawn for the screen the box opens on, as the glyphs are.
  logo_image_->setPixmap(ProgramIconPixmap(logo_image_->devicePixelRatioF()));
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (s == nullptr) return;
  // The frame includes the title bar and move() places the frame too, so the whole window is
  // centred, not just its contents.
  QRect frame = frameGeometry();
  frame.moveCenter(s->availableGeometry().center());
  move(frame.topLeft());
}

}  // namespace kova::ui
