#include "ui/qt_window_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <initializer_list>
#include <string_view>

#include "ui/qt_text.h"
#include "ui/skipped_folders.h"
#include "ui/status_texts.h"

namespace kova::ui {

namespace {

struct BoxButton {
  std::string_view text;
  const char* name;
  int result;  // what exec() returns when it is clicked
  bool is_default = false;
};

// A box of an icon, a message and a row of buttons in the order given, whatever the desktop's
// button layout. Escape and the close box give QDialog::Rejected.
std::unique_ptr<QDialog> MakeButtonBox(QWidget* parent, const char* name, std::string_view caption,
                                       QStyle::StandardPixmap icon_kind, const std::string& message,
                                       std::initializer_list<BoxButton> buttons) {
  auto box = std::make_unique<QDialog>(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setWindowTitle(ToQString(caption));
  box->setModal(true);

  auto* icon = new QLabel(box.get());
  const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box.get());
  icon->setPixmap(box->style()->standardIcon(icon_kind).pixmap(side, side));
  auto* text = new QLabel(ToQString(message), box.get());
  text->setObjectName("MessageLabel");
  text->setTextFormat(Qt::PlainText);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (const BoxButton& b : buttons) {
    auto* button = new QPushButton(ToQString(b.text), box.get());
    button->setObjectName(QString::fromLatin1(b.name));
    button->setAutoDefault(false);
    button->setDefault(b.is_default);
    QDialog* dialog = box.get();
    const int result = b.result;
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
    row->addWidget(button);
  }
  row->addStretch(1);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(text, 1);
  auto* all = new QVBoxLayout(box.get());
  all->addLayout(top);
  all->addLayout(row);
  all->setSizeConstraint(QLayout::SetFixedSize);
  return box;
}

constexpr int kCsvResult = 1;
constexpr int kTextResult = 2;

}  // namespace

std::unique_ptr<QDialog> MakeNotReadyBox(QWidget* parent, const std::string& message) {
  return MakeButtonBox(parent, "NotReadyBox", kNotReadyCaption, QStyle::SP_MessageBoxCritical,
                       message,
                       {{kNotReadyCancel, "CancelButton", QDialog::Rejected},
                        {kNotReadyRetry, "RetryButton", QDialog::Accepted, true}});
}

std::unique_ptr<QDialog> MakeLargeListBox(QWidget* parent, const std::string& message) {
  return MakeButtonBox(parent, "LargeListBox", kAppTitle, QStyle::SP_MessageBoxInformation,
                       message,
                       {{kLargeListCsv, "CsvButton", kCsvResult, true},
                        {kLargeListText, "TextButton", kTextResult},
                        {kLargeListNeither, "NeitherButton", QDialog::Rejected}});
}

std::unique_ptr<QMessageBox> MakeApplicationErrorBox(QWidget* parent, const std::string& message) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, ToQString(kAppTitle),
                                           ToQString(message + "."), QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);
  return box;
}

NotReadyAnswer QtWindowDialogs::NotReadyBox(const std::string& message) {
  // QDialog answers Escape and the close box with reject(): Cancel.
  return MakeNotReadyBox(parent_, message)->exec() == QDialog::Accepted ? NotReadyAnswer::Retry
                                                                         : NotReadyAnswer::Cancel;
}

void QtWindowDialogs::ApplicationErrorBox(const std::string& message) {
  MakeApplicationErrorBox(parent_, message)->exec();
}

void QtWindowDialogs::SkippedFoldersBox(const std::vector<SkippedFolder>& folders) {
  MakeSkippedFoldersBox(parent_, folders)->exec();
}

LargeListAnswer QtWindowDialogs::LargeListBox(const std::string& message) {
  switch (MakeLargeListBox(parent_, message)->exec()) {
    case kCsvResult: return LargeListAnswer::Csv;
    case kTextResult: return LargeListAnswer::Text;
    default: return LargeListAnswer::Neither;
  }
}

}  // namespace kova::ui
