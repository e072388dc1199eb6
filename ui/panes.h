#pragma once
// The body of the main window, docked by hand the way the window was designed: the folder pane at
// its own width on the left, the 3-pixel splitter right of it, the detail pane taking the rest.
// A layout would grow the window to fit a wide pane; docking lets the splitter leave the window.

#include <QFrame>
#include <QSizeGrip>

class QLabel;

namespace kova::ui {

// A raised panel with a one-line caption docked at its top and one control filling the rest.
// With `snap` set, the control's height is cut to whole lines of that height, as a list of
// fixed-height lines is.
class CaptionPane final : public QFrame {
 public:
  explicit CaptionPane(QWidget* parent = nullptr);
  // Non-owning; both become children of the pane.
  void SetContent(QLabel* caption, QWidget* client, int snap = 0);
  // A strip docked at the pane's bottom while it is shown, at its own height (also when that
  // changes, as a notice that wraps at a narrow pane); the control gives up that much.
  // Non-owning; it becomes a child of the pane.
  void SetFooter(QWidget* footer);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void Place();

  QLabel* caption_ = nullptr;
  QWidget* footer_ = nullptr;
  QWidget* client_ = nullptr;
  int snap_ = 0;
};

// The splitter: reports every pointer move over it, and while a button pressed on it is held,
// every move wherever the pointer goes, with the buttons, modifiers and position within it.
class SplitterPanel final : public QFrame {
  Q_OBJECT

 public:
  explicit SplitterPanel(QWidget* parent = nullptr);

 signals:
  void PointerMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
};

// The status bar's contents docked by hand: the row of panels over the bar's whole width, from
// its pixel 0 as designed, and the size grip over the bar's bottom-right corner, where it takes
// no room from the last panel's text (the bar's own layout would give the grip about 24 pixels
// of it and start the panels at pixel 2).
class CornerGrip final : public QSizeGrip {
 public:
  static constexpr int kSize = 13;

  // Becomes a child of `bar`; `row` (a child of `bar` too) is laid over the whole bar.
  CornerGrip(QWidget* bar, QWidget* row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Place();
  QWidget* row_;
};

class DockBody final : public QWidget {
 public:
  static constexpr int kSplitterWidth = 3;

  explicit DockBody(QWidget* parent = nullptr);
  // Non-owning; the three become children of the body.
  void SetPanes(QWidget* left, QWidget* splitter, QWidget* client);

  // A width below zero leaves the pane zero pixels wide; there is no upper limit.
  void SetLeftWidth(int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Place();

  QWidget* left_ = nullptr;
  QWidget* splitter_ = nullptr;
  QWidget* client_ = nullptr;
  int left_width_ = 0;
};

}  // namespace kova::ui
