#pragma once
// Disabling the control that has the keyboard focus moves the focus on. A command that locks
// the controls while it runs gives the focus back where it was when it ends, whichever way, so a
// keyboard user goes on from the same place.

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace kova::ui {

class FocusReturn {
 public:
  // `window`: only a focus inside it is given back.
  explicit FocusReturn(QWidget* window) : window_(window), had_(QApplication::focusWidget()) {}
  ~FocusReturn() {
    if (had_ && had_->isEnabled() && had_->isVisible() && had_->window() == window_)
      had_->setFocus(Qt::OtherFocusReason);
  }
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;

 private:
  QWidget* window_;
  QPointer<QWidget> had_;
};

}  // namespace kova::ui
