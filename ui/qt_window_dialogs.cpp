#include "ui/qt_window_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/qt_text.h"
#include "ui/skipped_folders.h"
#include "ui/status_texts.h"

namespace kova::ui {

std::unique_ptr<QDialog> MakeNotReadyBox(QWidget* parent, const std::string& message) {
  auto box = std::make_unique<QDialog>(parent);
  box->setObjectName("NotReadyBox");
  box->setWindowTitle(ToQString(kNotReadyCaption));
  box->setModal(true);

  auto* icon = new QLabel(box.get());
  const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box.get());
  icon->setPixmap(box->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side));
  auto* text = new QLabel(ToQString(message), box.get());
  text->setObjectName("MessageLabel");
  text->setTextFormat(Qt::PlainText);

  auto* cancel = new QPushButton(ToQString(kNotReadyCancel), box.get());
  cancel->setObjectName("CancelButton");
  cancel->setAutoDefault(false);
  auto* retry = new QPushButton(ToQString(kNotReadyRetry), box.get());
  retry->setObjectName("RetryButton");
  retry->setDefault(true);
  QObject::connect(cancel, &QPushButton::clicked, box.get(), &QDialog::reject);
  QObject::connect(retry, &QPushButton::clicked, box.get(), &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(retry);
  buttons->addStretch(1);
  auto* all = new QVBoxLayout(box.get());
  all->addLayout(top);
  all->addLayout(buttons);
  all->setSizeConstraint(QLayout::SetFixedSize);
  return box;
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

}  // namespace kova::ui
