#include "ui/head_set_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "ui/window_font.h"

namespace kova::ui {

namespace {

// Designed geometry, in pixels of the client area.
constexpr int kClientWidth = 347;
constexpr int kClientHeight = 247;
constexpr int kOpenX = 258;
constexpr int kOpenY = 137;
constexpr int kRowPitch = 30;
constexpr int kLabelX = 20, kLabelY = 20;
constexpr int kEditX = 90, kEditY = 15, kEditWidth = 240, kEditHeight = 20;
constexpr int kButtonY = 216, kButtonWidth = 75, kButtonHeight = 25;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

THeadSetForm::THeadSetForm(HeadingArray& heads, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      heads_(heads) {
  setObjectName(QStringLiteral("HeadSetForm"));
  setWindowTitle(QStringLiteral("見出しの設定"));
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight);
  move(kOpenX, kOpenY);

  auto make_button = [this](const char* name, const char* caption, int x) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(x, kButtonY, kButtonWidth, kButtonHeight);
    return b;
  };
  // Made in the tab order, so the focus chain starts with 取消, the dialog's first tab stop.
  can_button_ = make_button("CanButton", "取消", 180);
  ok_button_ = make_button("OkButton", "設定", 100);
  for (size_t i = 0; i < kHeadingCount; ++i) {
    const int row = static_cast<int>(i) * kRowPitch;
    labels_[i] = new QLabel(Q(HeadingLabels()[i]), this);
    labels_[i]->setObjectName(QStringLiteral("head%1_Label").arg(i));
    labels_[i]->move(kLabelX, kLabelY + row);
    labels_[i]->adjustSize();
    edits_[i] = new QLineEdit(this);
    edits_[i]->setObjectName(QStringLiteral("Head%1_Edit").arg(i));
    edits_[i]->setGeometry(kEditX, kEditY + row, kEditWidth, kEditHeight);
    // A screen reader names each field by its label, without the full-width colon.
    labels_[i]->setBuddy(edits_[i]);
    QString name = labels_[i]->text();
    if (name.endsWith(QChar(0xFF1A))) name.chop(1);
    edits_[i]->setAccessibleName(name);
  }
  def_button_ = make_button("DefButton", "標準", 260);

  // Enter presses 設定 unless another button has the focus, as on the desktop the dialog comes
  // from; Escape and the close box reject, which is what 取消 does.
  ok_button_->setDefault(true);
  QWidget::setTabOrder(can_button_, ok_button_);
  QWidget::setTabOrder(ok_button_, edits_[0]);
  for (size_t i = 1; i < kHeadingCount; ++i) QWidget::setTabOrder(edits_[i - 1], edits_[i]);
  QWidget::setTabOrder(edits_[kHeadingCount - 1], def_button_);
  can_button_->setFocus();

  connect(ok_button_, &QPushButton::clicked, this, &THeadSetForm::OkButtonClick);
  connect(can_button_, &QPushButton::clicked, this, &THeadSetForm::CanButtonClick);
  connect(def_button_, &QPushButton::clicked, this, &THeadSetForm::DefButtonClick);
}

void THeadSetForm::FillEdits() {
  for (size_t i = 0; i < kHeadingCount; ++i) edits_[i]->setText(Q(heads_[i]));
}

void THeadSetForm::OkButtonClick() {
  for (size_t i = 0; i < kHeadingCount; ++i) {
    // A text in force that is not UTF-8 (kept as its bytes from an old settings file) shows with
    // replacement characters: left as shown, it keeps its bytes.
    const QString typed = edits_[i]->text();
    if (typed != Q(heads_[i])) heads_[i] = typed.toStdString();
  }
  accept();
}

void THeadSetForm::CanButtonClick() { reject(); }

void THeadSetForm::DefButtonClick() {
  for (size_t i = 0; i < kHeadingCount; ++i) edits_[i]->setText(Q(DefaultHeadings()[i]));
}

}  // namespace kova::ui
