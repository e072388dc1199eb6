#include "ui/skipped_folders.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QGridLayout>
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

void ElidedLabel::SetFullText(const QString& text) {
  full_ = text;
  Elide();
  updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {fontMetrics().horizontalAdvance(QChar(0x2026)) + m.left() + m.right(),
          QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void ElidedLabel::Elide() {
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width());
  if (shown != text()) setText(shown);
  setToolTip(shown == full_ ? QString() : full_);
}

SkippedNotice::SkippedNotice(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("SkippedNotice"));
  setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
  icon_ = new QLabel(this);
  icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
  icon_->setAccessibleName(ToQString("注意"));
  text_ = new ElidedLabel(this);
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
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(2, 1, 2, 1);
  grid_->setSpacing(4);
  grid_->setColumnStretch(1, 1);
  Arrange(false);
  connect(button_, &QPushButton::clicked, this, &SkippedNotice::ListRequested);
  hide();
}

void SkippedNotice::Arrange(bool stacked) {
  stacked_ = stacked;
  for (QWidget* w : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(text_),
                     static_cast<QWidget*>(button_)})
    grid_->removeWidget(w);
  grid_->addWidget(icon_, 0, 0);
  if (stacked) {
    grid_->addWidget(text_, 0, 1, 1, 2);
    grid_->addWidget(button_, 1, 1, 1, 2, Qt::AlignLeft);
  } else {
    grid_->addWidget(text_, 0, 1);
    grid_->addWidget(button_, 0, 2);
  }
}

void SkippedNotice::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // One line where the whole text and the button fit side by side, else two.
  const QMargins m = grid_->contentsMargins();
  const int one_line = frameWidth() * 2 + m.left() + m.right() + icon_->sizeHint().width() +
                       text_->sizeHint().width() + button_->sizeHint().width() +
                       2 * grid_->spacing();
  const bool stacked = width() < one_line;
  if (stacked == stacked_) return;
  Arrange(stacked);
  // The new height is asked for at once: the pane places its footer by its size hint.
  grid_->activate();
  updateGeometry();
}

void SkippedNotice::Show(const std::vector<SkippedFolder>& folders) {
  folders_ = folders;
  if (folders_.empty()) {
    hide();
    return;
  }
  const QString text = ToQString(SkippedNoticeText(folders_.size()));
  text_->SetFullText(text);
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
