// The About dialog on real widgets: its layout, texts and icon, the same at every opening.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <string>

#include "kova_version.h"
#include "modal.h"
#include "ui/about_form.h"
#include "ui/program_icon.h"

namespace kova::ui::testing {
namespace {

// Builds the About dialog and the program icon and compares them with fixed geometry, texts,
// pixels and modal results. Each dialog test makes its own TAboutForm on the stack, so nothing one
// test does to a dialog reaches the next. Pictures are compared as QImage, whose equality looks at
// the pixels. The tests that run the dialog modally hand WhenModal their action first and call
// exec() afterwards, because exec() returns only once that action has ended the dialog.
TEST(AboutFormTest, LayoutAndTexts) {
  TAboutForm about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
  EXPECT_EQ(about.size(), QSize(292, 169));
  // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
  EXPECT_EQ(about.minimumSize(), about.maximumSize());
  EXPECT_EQ(about.font().pixelSize(), 12);
  EXPECT_EQ(about.MyPanel()->geometry(), QRect(10, 10, 280, 100));
  EXPECT_EQ(about.MyPanel()->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(about.LogoImage()->geometry(), QRect(10, 10, 32, 32));
  EXPECT_EQ(about.LogoImage()->parentWidget(), about.MyPanel());

  struct Text {
    QLabel* label;
    const char* text;
    QPoint at;
  };
  // Named rather than built inside the list below: Text keeps only the c_str() pointer, so the
  // string has to outlive the loop.
  const std::string version = std::string("Version ") + kova::kVersion;  // the project's version
  for (const Text& t : {Text{about.NameLabel(), "ＫＯＶＡ  for  Windows 95", {60, 10}},
                        Text{about.VersionLabel(), version.c_str(), {100, 30}},
                        Text{about.NoticeLabel(), "© 2026 KOVA project", {60, 50}},
                        Text{about.ContactLabel(), "ご連絡は KOVA プロジェクトの課題票へ", {60, 70}}}) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(t.label->text(), QString::fromUtf8(t.text));
    // pos() counts from the parent's corner, so these points are inside MyPanel, not the dialog.
    EXPECT_EQ(t.label->pos(), t.at);
    EXPECT_EQ(t.label->parentWidget(), about.MyPanel());
    EXPECT_EQ(t.label->size(), t.label->sizeHint()) << "labels size themselves to their text";
    EXPECT_LE(t.label->geometry().right(), about.MyPanel()->width()) << "fits on the panel";
  }
  EXPECT_EQ(about.OkButton()->text(), QStringLiteral("ＯＫ"));
  // Measured in the dialog, the button's parent: its top at 136 is below the panel's lower edge,
  // 10 + 100 = 110.
  EXPECT_EQ(about.OkButton()->geometry(), QRect(104, 136, 75, 25));
  EXPECT_EQ(about.OkButton()->parentWidget(), &about);
}

TEST(AboutFormTest, OkIsTheOnlyTabStop) {
  TAboutForm about;
  // findChildren searches recursively, so the labels inside the panel are checked too.
  for (QWidget* w : about.findChildren<QWidget*>()) {
    if (w == about.OkButton()) continue;
    EXPECT_FALSE(w->focusPolicy() & Qt::TabFocus) << w->objectName().toStdString();
  }
  EXPECT_TRUE(about.OkButton()->focusPolicy() & Qt::TabFocus);
}

TEST(AboutFormTest, ShowsTheProgramIconOfThirtyTwoPixelsInSixteenColours) {
  const QImage icon = ProgramIconPixmap().toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(32, 32));
  // A set, so its size is the number of distinct colours; fully transparent pixels are left out
  // because their hidden colour is never seen.
  QSet<QRgb> colours;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x)
      if (qAlpha(icon.pixel(x, y)) != 0) colours.insert(icon.pixel(x, y));
  EXPECT_LE(colours.size(), 16);
  EXPECT_GE(colours.size(), 4) << "a picture, not a blank";

  TAboutForm about;
  EXPECT_EQ(about.LogoImage()->pixmap().toImage(), icon);
  EXPECT_FALSE(ProgramIcon().isNull());
}

// The logo is drawn for the screen's pixel ratio, as the glyphs are: at 2 the drawing of 64
// pixels, not the one of 32 enlarged and smoothed. (Also run with QT_SCALE_FACTOR=2.)
TEST(AboutLogoTest, IsDrawnForTheDevicePixelRatio) {
  const struct {
    qreal ratio;
    int pixels;
    const char* drawing;  // the drawing it is, or none where one is made smaller
  } cases[] = {{1, 32, ":/dialogs/kova32.png"}, {1.5, 48, ":/dialogs/kova48.png"},
               {2, 64, ":/dialogs/kova64.png"}, {3, 96, nullptr}, {4, 128, ":/dialogs/kova128.png"}};
  for (const auto& c : cases) {
    const QPixmap logo = ProgramIconPixmap(c.ratio);
    // size() counts device pixels and deviceIndependentSize() divides them by the ratio: at 3 the
    // pixmap has 96 pixels a side and still takes up 96 / 3 = 32 on the form.
    EXPECT_EQ(logo.size(), QSize(c.pixels, c.pixels)) << c.ratio;
    EXPECT_EQ(logo.deviceIndependentSize(), QSizeF(32, 32)) << c.ratio;
    if (c.drawing) EXPECT_EQ(logo.toImage(), QPixmap(QString::fromUtf8(c.drawing)).toImage()) << c.ratio;
  }
  TAboutForm about;
  about.show();
  // The ratio is asked of the label instead of assumed to be 1, so the same checks hold on a
  // scaled screen.
  const qreal ratio = about.LogoImage()->devicePixelRatioF();
  const QPixmap shown = about.LogoImage()->pixmap();
  EXPECT_EQ(shown.devicePixelRatio(), ratio);
  EXPECT_EQ(shown.toImage(), ProgramIconPixmap(ratio).toImage());
  EXPECT_EQ(about.LogoImage()->size(), QSize(32, 32));
  about.close();
}

TEST(ProgramIconTest, TheWindowIconHoldsADrawingOfEachThemeSize) {
  const QIcon icon = ProgramIcon();
  for (int size : {32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    // The explicit ratio of 1.0 keeps the pixmap at exactly the size asked for, whatever scale the
    // application runs at.
    const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
    // Fatal on a mismatch, since the loops below read pixels up to this size.
    ASSERT_EQ(image.size(), QSize(size, size));
    QSet<QRgb> colours;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (qAlpha(image.pixel(x, y)) != 0) colours.insert(image.pixel(x, y));
    EXPECT_LE(colours.size(), 16) << "the sixteen colours of the small icon";
    EXPECT_GE(colours.size(), 8) << "the whole drawing, not a blank or a part";
    // The drawing fills its square as the small one does: the folder's corner at the left, the
    // magnifier's handle at the lower right.
    EXPECT_NE(qAlpha(image.pixel(size / 16, size * 3 / 4)), 0);
    // In proportion to the size, so one check serves all drawings: (30, 30) at 32 and (240, 240)
    // at 256.
    EXPECT_NE(qAlpha(image.pixel(size * 15 / 16, size * 15 / 16)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "a transparent corner";
  }
}

TEST(AboutFormTest, OkAndCloseEndTheModalRunWithCancelAndTheContentStays) {
  TAboutForm about;
  const QString name = about.NameLabel()->text();
  WhenModal([&](QWidget* w) {
    EXPECT_EQ(w, &about);
    about.OkButton()->click();
  });
  // OK gives Rejected as well, so a caller can't tell it from closing the window.
  EXPECT_EQ(about.exec(), QDialog::Rejected);
  EXPECT_FALSE(about.isVisible());
  // The same object is run a second time, which shows that an ended dialog can be opened again.
  WhenModal([&](QWidget*) { about.close(); });
  EXPECT_EQ(about.exec(), QDialog::Rejected);
  EXPECT_EQ(about.NameLabel()->text(), name);
}

TEST(AboutFormTest, OpensCentredOnTheScreen) {
  TAboutForm about;
  WhenModal([&](QWidget*) {
    const QRect screen = about.screen()->availableGeometry();
    // One pixel of tolerance, as a centre in whole pixels is rounded when a side has an even
    // length.
    EXPECT_LE(std::abs(about.frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(about.frameGeometry().center().y() - screen.center().y()), 1);
    // Ends the modal run; without it exec() below would not return.
    about.OkButtonClick();
  });
  about.exec();
}

}  // namespace
}  // namespace kova::ui::testing
