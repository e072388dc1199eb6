// The splitter between the folder pane and the detail pane: a drag with the left button puts its
// left edge under the pointer, without limits; other moves change nothing.

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/panes.h"
#include "window_harness.h"

namespace kova::ui::test {
namespace {

// Sends the splitter a pointer move to `x` (within it), as Qt does while a button pressed on it is
// held, even when the pointer has left it.
void MoveOverSplitter(QWidget* splitter, int x, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF local(x, 10);
  QMouseEvent move(QEvent::MouseMove, local, splitter->mapToGlobal(local), Qt::NoButton, buttons,
                   modifiers);
  QApplication::sendEvent(splitter, &move);
}

struct Drag {
  const char* name;
  int by;                 // pointer movement from the grab point
  Qt::MouseButtons held;  // buttons held during the move
  Qt::KeyboardModifiers modifiers;
  int expected_pane;      // the folder pane's width afterwards; -1: the detail pane gets none
};

class Splitter : public ::testing::TestWithParam<Drag> {};

TEST_P(Splitter, FollowsTheRule) {
  WindowHarness h;
  h.Create();
  QWidget* splitter = h.form->Panel3;
  const int pane = h.form->Panel2->width();
  const int detail = h.form->Panel4->width();
  const int body = h.form->Body->width();
  ASSERT_EQ(pane, 185);
  const int grab = 0;  // pressed at the splitter's left edge
  QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(grab, 10));
  MoveOverSplitter(splitter, grab + GetParam().by, GetParam().held, GetParam().modifiers);
  QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(grab, 10));

  const Drag& d = GetParam();
  if (d.expected_pane >= 0) {
    EXPECT_EQ(h.form->Panel2->width(), d.expected_pane);
    EXPECT_EQ(h.form->Panel3->x(), d.expected_pane);
    EXPECT_EQ(h.form->Panel4->x(), d.expected_pane + 3);
    EXPECT_EQ(h.form->Panel4->width(), detail - (d.expected_pane - pane));
  } else {
    EXPECT_EQ(h.form->Panel2->width(), pane + d.by);
    EXPECT_GE(h.form->Panel3->x(), body);  // the splitter has left the window
    EXPECT_EQ(h.form->Panel4->width(), 0);
  }
  EXPECT_EQ(h.form->Panel3->width(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, Splitter,
    ::testing::Values(Drag{"Right50", 50, Qt::LeftButton, Qt::NoModifier, 235},
                      Drag{"Left50", -50, Qt::LeftButton, Qt::NoModifier, 135},
                      Drag{"ShiftAndRightButtonToo", 50, Qt::LeftButton | Qt::RightButton,
                           Qt::ShiftModifier, 235},
                      Drag{"PastTheLeftEdge", -400, Qt::LeftButton, Qt::NoModifier, 0},
                      Drag{"PastTheRightEdge", 2000, Qt::LeftButton, Qt::NoModifier, -1},
                      Drag{"NoButton", 50, Qt::NoButton, Qt::NoModifier, 185},
                      Drag{"RightButtonOnly", 50, Qt::RightButton, Qt::NoModifier, 185}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitterEdge, APaneDraggedToZeroCanBeGrabbedAgain) {
  WindowHarness h;
  h.Create();
  QWidget* splitter = h.form->Panel3;
  MoveOverSplitter(splitter, -500, Qt::LeftButton);
  ASSERT_EQ(h.form->Panel2->width(), 0);
  EXPECT_EQ(h.form->Panel3->x(), 0);
  MoveOverSplitter(splitter, 120, Qt::LeftButton);
  EXPECT_EQ(h.form->Panel2->width(), 120);
}

TEST(SplitterEdge, HasTheSplitPointer) {
  WindowHarness h;
  h.Create(false);
  EXPECT_EQ(h.form->Panel3->cursor().shape(), Qt::SplitHCursor);
  EXPECT_EQ(h.form->Panel3->frameShadow(), QFrame::Sunken);
}

}  // namespace
}  // namespace kova::ui::test
