/*
 * Lays out child widgets by hand: each container's Place() works out its children's rectangles
 * from its current size and runs again when an event changes what it depends on. The event filters
 * only observe and let the watched widget handle the event as well. A splitter drag takes a longer
 * path: SplitterPanel only reports the pointer, the form turns that into a width, and
 * DockBody::SetLeftWidth() places the panes again.
 */
#include "ui/panes.h"

#include <QLabel>
#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace kova::ui {

CaptionPane::CaptionPane(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

// Positions nothing itself: the rectangles follow with the next Place(), from a resize, a layout
// request or SetFooter().
void CaptionPane::SetContent(QLabel* caption, QWidget* client, int snap) {
  caption_ = caption;
  client_ = client;
  snap_ = snap;
  caption_->setParent(this);
  client_->setParent(this);
  caption_->setFixedHeight(12);
  caption_->setContentsMargins(0, 0, 0, 0);
}

void CaptionPane::SetFooter(QWidget* footer) {
  footer_ = footer;
  footer_->setParent(this);
  footer_->installEventFilter(this);
  Place();
}

bool CaptionPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == footer_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
    Place();
  return false;
}

bool CaptionPane::event(QEvent* event) {
  // A child's size hint changed (the footer's, say): the pane has no layout to do it.
  if (event->type() == QEvent::LayoutRequest) Place();
  return QFrame::event(event);
}

void CaptionPane::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Place();
}

void CaptionPane::Place() {
  if (caption_ == nullptr) return;
  const QRect inner = contentsRect();
  caption_->setGeometry(inner.left(), inner.top(), inner.width(), 12);
  int footer = 0;
  // isHidden() tells the footer's own state, so its room is kept even while the window itself is
  // not shown yet.
  if (footer_ != nullptr && !footer_->isHidden()) {
    footer = std::min(footer_->sizeHint().height(), std::max(0, inner.height() - 12));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1.
    footer_->setGeometry(inner.left(), inner.bottom() + 1 - footer, inner.width(), footer);
  }
  int height = std::max(0, inner.height() - 12 - footer);
  if (snap_ > 0 && client_->inherits("QFrame")) {
    int frame = 2 * static_cast<QFrame*>(client_)->frameWidth();
    // Integer division drops the partial line: height 107, frame 4 and snap 12 give 4 + 103 / 12 *
    // 12 = 100, and 7 pixels stay bare below the control.
    if (height > frame) height = frame + (height - frame) / snap_ * snap_;
  }
  client_->setGeometry(inner.left(), inner.top() + 12, inner.width(), height);
}

SplitterPanel::SplitterPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setCursor(Qt::SplitHCursor);
  setMouseTracking(true);  // moves without a button are reported too (and do nothing)
}

void SplitterPanel::mouseMoveEvent(QMouseEvent* event) {
  // While a button pressed here is held, Qt keeps sending the moves here, wherever they go.
  QPoint at = event->position().toPoint();
  // The position is relative to the splitter, so x is negative left of it: a 200-pixel pane with x
  // = -15 becomes 185.
  emit PointerMoved(event->buttons(), event->modifiers(), at.x(), at.y());
}

CornerGrip::CornerGrip(QWidget* bar, QWidget* row) : QSizeGrip(bar), row_(row) {
  setFixedSize(kSize, kSize);
  bar->installEventFilter(this);
  Place();
}

bool CornerGrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize ||
                                    event->type() == QEvent::LayoutRequest))
    Place();
  return false;
}

void CornerGrip::Place() {
  const QWidget* bar = parentWidget();
  row_->setGeometry(0, 0, bar->width(), bar->height());
  move(bar->width() - width(), bar->height() - height());
  raise();  // over the last panel
}

DockBody::DockBody(QWidget* parent) : QWidget(parent) {}

void DockBody::SetPanes(QWidget* left, QWidget* splitter, QWidget* client) {
  left_ = left;
  splitter_ = splitter;
  client_ = client;
  for (QWidget* w : {left_, splitter_, client_}) w->setParent(this);
  left_width_ = left_->width();
  Place();
}

void DockBody::SetLeftWidth(int width) {
  left_width_ = std::max(0, width);
  Place();
}

void DockBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Place();
}

void DockBody::Place() {
  // A resize can come before SetPanes(), which sets all three pointers together.
  if (left_ == nullptr) return;
  const int h = height();
  left_->setGeometry(0, 0, left_width_, h);
  splitter_->setGeometry(left_width_, 0, kSplitterWidth, h);
  // Negative once the splitter leaves the body: 400 - 450 - 3 = -53, so the client gets width 0.
  const int rest = width() - left_width_ - kSplitterWidth;
  client_->setGeometry(left_width_ + kSplitterWidth, 0, std::max(0, rest), h);
}

}  // namespace kova::ui
