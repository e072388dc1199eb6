// Every text the status panels show fits whole in its panel at the designed window size, measured
// with the real metrics of the fonts the window asks for: the last panel up to the size grip.

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QSizeGrip>
#include <QStatusBar>

#include <gtest/gtest.h>

#include "core/capacity.h"
#include "ui/status_texts.h"
#include "ui/window_font.h"
#include "window_harness.h"

namespace kova::ui::test {
namespace {

constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kTiB = int64_t{1} << 40;

// The widest forms of the changing texts, and every fixed text of each panel.
std::vector<std::string> CapacityTexts() {
  std::vector<std::string> texts;
  for (auto [total, free] : std::vector<std::pair<int64_t, int64_t>>{
           {1457664, 0},                         // a floppy disk
           {10 * kGiB, 3 * kGiB},                // the help page's example
           {999 * kGiB + kGiB / 2, 999 * kGiB},  // every digit of the GB form below 1 TiB
           {16 * kTiB, 15 * kTiB},               // a large disk: five digits of GB
           {900 * kTiB, 899 * kTiB},             // a large array: six digits of GB
       })
    texts.push_back(CapacityText(total, free));
  return texts;
}

std::vector<std::pair<int, std::string>> CountAndActivityTexts() {
  std::vector<std::pair<int, std::string>> texts;
  // A hundred million rows are more than the window can hold in memory.
  for (uint64_t n : {uint64_t{0}, uint64_t{68589}, uint64_t{99999999}})
    texts.emplace_back(kCountPanel, std::string(kFileCountPrefix) + std::to_string(n));
  for (std::string_view t : {kPhasePreparing, kPhaseWalking, kPhaseFilling, kPhaseSorting,
                             kSearchDone, kCancelling, kCancelled, kListNotShown})
    texts.emplace_back(kActivityPanel, std::string(t));
  for (const char* t : {"出力中", "出力完了", "クリップボードへコピー中", "コピー完了"})
    texts.emplace_back(kActivityPanel, t);
  return texts;
}

// The pixels of `panel` where its text may stand: from the indent to the frame's inner edge, and
// for the last panel no further than the size grip.
int RoomForText(TMainForm& form, int panel) {
  QLabel* label = form.StatusPanels[static_cast<size_t>(panel)];
  const QRect inner = label->contentsRect();
  int right = inner.right() + 1;
  if (panel == kActivityPanel) {
    auto* grip = form.StatusBar1->findChild<QSizeGrip*>();
    EXPECT_NE(grip, nullptr);
    if (grip != nullptr)
      right = std::min(right, grip->x() - label->mapTo(form.StatusBar1, QPoint(0, 0)).x());
  }
  return right - (inner.left() + label->indent());
}

TEST(StatusTextFit, EveryStatusTextShowsWholeAtTheDesignedSizeInEachNamedFont) {
  WindowHarness h;
  h.Create();
  TMainForm& form = *h.form;
  ASSERT_EQ(form.width(), 547);
  ASSERT_EQ(form.centralWidget()->height() + form.StatusBar1->height(), 255);

  // The panels use the window's font, and it resolves to one of the families asked for.
  const QStringList named = WindowFont().families();
  const QFont used = form.StatusPanels[kActivityPanel]->font();
  EXPECT_EQ(used.pixelSize(), 12);
  EXPECT_TRUE(named.contains(QFontInfo(used).family())) << QFontInfo(used).family().toStdString();
  // The family with the designed metrics is installed with the project's packages.
  ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("IPAPGothic")));

  int measured_families = 0;
  for (const QString& family : named) {
    if (!QFontDatabase::hasFamily(family)) continue;
    ++measured_families;
    QFont font(family);
    font.setPixelSize(12);
    ASSERT_EQ(QFontInfo(font).family(), family);
    for (QLabel* panel : form.StatusPanels) panel->setFont(font);
    const QFontMetrics metrics(font);
    auto expect_whole = [&](int panel, const std::string& text) {
      const int width = metrics.horizontalAdvance(QString::fromStdString(text));
      EXPECT_LE(width, RoomForText(form, panel))
          << family.toStdString() << ", panel " << panel << ": \"" << text << "\"";
    };
    // Each capacity beside each text of the other two panels, as they are shown together.
    for (const std::string& capacity : CapacityTexts()) {
      form.Ops().ShowPanel(kCapacityPanel, capacity);
      Idle();
      expect_whole(kCapacityPanel, capacity);
      for (const auto& [panel, text] : CountAndActivityTexts()) expect_whole(panel, text);
    }
    // Panel 2 starts at pixel 400 whatever the capacity text.
    EXPECT_EQ(form.StatusPanels[kActivityPanel]->mapTo(form.StatusBar1, QPoint(0, 0)).x() -
                  form.StatusPanels[kCapacityPanel]->mapTo(form.StatusBar1, QPoint(0, 0)).x(),
              400);
  }
  EXPECT_GE(measured_families, 1);
}

}  // namespace
}  // namespace kova::ui::test
