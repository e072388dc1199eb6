#include "ui/skipped_folders.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstring>

#include "ui/qt_text.h"

namespace kova::ui {

namespace {

constexpr const char* kBoxTitle = "読めなかったフォルダ";

}  // namespace

std::string SkippedFolderLine(const SkippedFolder& folder) {
  return folder.path + ": " + std::strerror(folder.error);
}

std::string SkippedFoldersText(const std::vector<SkippedFolder>& folders) {
  std::string text;
  for (const SkippedFolder& f : folders) text += SkippedFolderLine(f) + "\n";
  return text;
}

std::string SkippedNoticeText(size_t count) {
  return std::to_string(count) + " 個のフォルダを読めませんでした";
}

SkippedNotice::SkippedNotice(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("SkippedNotice"));
  setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
  icon->setAccessibleName(ToQString("注意"));
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("SkippedText"));
  text_->setTextFormat(Qt::PlainText);
  button_ = new QPushButton(ToQString("一覧を表示(&L)..."), this);
  button_->setObjectName(QStringLiteral("SkippedButton"));
  button_->setAccessibleName(ToQString("一覧を表示"));
  button_->setAutoDefault(false);
  button_->setFocusPolicy(Qt::StrongFocus);
  const QString why = ToQString("これらのフォルダの中のファイルは一覧に入っていません");
  setToolTip(why);
  button_->setToolTip(ToQString("読めなかったフォルダと理由を表示します"));
  text_->setBuddy(button_);  // the button reads what the notice says
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(4);
  row->addWidget(icon);
  row->addWidget(text_, 1);
  row->addWidget(button_);
  connect(button_, &QPushButton::clicked, this, &SkippedNotice::ListRequested);
  hide();
}

void SkippedNotice::Show(const std::vector<SkippedFolder>& folders) {
  folders_ = folders;
  if (folders_.empty()) {
    hide();
    return;
  }
  const QString text = ToQString(SkippedNoticeText(folders_.size()));
  text_->setText(text);
  setAccessibleName(text);
  button_->setAccessibleDescription(text + QStringLiteral("。") + toolTip());
  show();
}

std::unique_ptr<QDialog> MakeSkippedFoldersBox(QWidget* parent,
                                               const std::vector<SkippedFolder>& folders) {
  auto box = std::make_unique<QDialog>(parent);
  box->setObjectName(QStringLiteral("SkippedFoldersBox"));
  box->setWindowTitle(ToQString(kBoxTitle));
  box->setModal(true);

  auto* head = new QLabel(
      ToQString(SkippedNoticeText(folders.size()) +
                "。これらのフォルダの中のファイルは一覧に入っていません。"),
      box.get());
  head->setWordWrap(true);
  auto* list = new QPlainTextEdit(box.get());
  list->setObjectName(QStringLiteral("SkippedList"));
  list->setReadOnly(true);
  list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  list->setLineWrapMode(QPlainTextEdit::NoWrap);
  const std::string text = SkippedFoldersText(folders);
  list->setPlainText(ToQString(text).chopped(text.empty() ? 0 : 1));
  list->setAccessibleName(ToQString(kBoxTitle));
  head->setBuddy(list);

  auto* copy = new QPushButton(ToQString("コピー(&C)"), box.get());
  copy->setObjectName(QStringLiteral("CopyButton"));
  copy->setAutoDefault(false);
  copy->setToolTip(ToQString("すべての行をクリップボードへコピーします"));
  auto* close = new QPushButton(ToQString("閉じる"), box.get());
  close->setObjectName(QStringLiteral("CloseButton"));
  close->setDefault(true);
  QObject::connect(copy, &QPushButton::clicked, box.get(), [text] {
    QGuiApplication::clipboard()->setText(ToQString(text));
  });
  QObject::connect(close, &QPushButton::clicked, box.get(), &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(copy);
  buttons->addWidget(close);
  auto* all = new QVBoxLayout(box.get());
  all->addWidget(head);
  all->addWidget(list, 1);
  all->addLayout(buttons);
  box->resize(520, 260);
  list->setFocus();
  return box;
}

}  // namespace kova::ui
