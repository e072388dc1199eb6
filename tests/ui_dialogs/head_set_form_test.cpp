// The heading dialog on real widgets: its layout and tab order, its three buttons, and the menu
// command around it (the dialog run, the captions and the save).

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "fake_export_host.h"
#include "modal.h"
#include "scripted_dialogs.h"
#include "settings/headings.h"
#include "temp_folder.h"
#include "ui/export_commands.h"
#include "ui/head_set_form.h"
#include "ui/heading_commands.h"

namespace kova::ui::testing {
namespace {

// Drives the real heading dialog together with the fake host, partly by direct calls and partly
// through the menu command M_Option_SetClick. That command runs the dialog until it closes, then
// puts the captions on the columns and saves the settings. What happens inside the open dialog is
// therefore handed to WhenModal before the command is called. The one-letter texts differ from the
// default headings, so a test can tell which set is in force.
const HeadingArray kCustom = {"P", "F", "S", "A", "D", "T"};

class HeadSetFormTest : public ::testing::Test {
 protected:
  void SetUp() override { host.values.Head = kCustom; }

  std::array<std::string, kHeadingCount> EditTexts() const {
    std::array<std::string, kHeadingCount> out;
    for (size_t i = 0; i < kHeadingCount; ++i) out[i] = form.HeadEdit(i)->text().toStdString();
    return out;
  }
  // Reads with at(), which throws for a column that got no caption, so a missing one cannot pass
  // as an empty text.
  std::array<std::string, kHeadingCount> Captions() const {
    std::array<std::string, kHeadingCount> out;
    for (size_t i = 0; i < kHeadingCount; ++i) out[i] = host.captions.at(static_cast<int>(i));
    return out;
  }

  // Must stay declared before form, which is built from host.values.Head. SetUp changes that array
  // after the form exists and the edits still show the new texts, so the form reads it when it is
  // filled, not when it is constructed.
  FakeExportHost host;
  THeadSetForm form{host.values.Head};
};

TEST_F(HeadSetFormTest, LayoutAsDesigned) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("見出しの設定"));
  EXPECT_EQ(form.size(), QSize(347, 247));
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a fixed dialog border";
  EXPECT_EQ(form.font().pixelSize(), 12);
  EXPECT_EQ(form.pos(), QPoint(258, 137));
  for (size_t i = 0; i < kHeadingCount; ++i) {
    SCOPED_TRACE(i);
    auto* label = form.findChild<QLabel*>(QStringLiteral("head%1_Label").arg(i));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), HeadingLabels()[i]);
    // Each row lies 30 pixels below the one before. For i = 2 the label stands at y = 80 and its
    // edit at y = 75; the edit starts 5 pixels higher throughout.
    EXPECT_EQ(label->pos(), QPoint(20, 20 + 30 * static_cast<int>(i)));
    QLineEdit* edit = form.HeadEdit(i);
    EXPECT_EQ(edit->objectName(), QStringLiteral("Head%1_Edit").arg(i));
    EXPECT_EQ(edit->geometry(), QRect(90, 15 + 30 * static_cast<int>(i), 240, 20));
  }
  struct Button {
    QPushButton* button;
    const char* name;
    const char* caption;
    int x;
  };
  // The buttons start 80 pixels apart and are 75 wide, which leaves a gap of 5 between them.
  for (const Button& b : {Button{form.OkButton(), "OkButton", "設定", 100},
                          Button{form.CanButton(), "CanButton", "取消", 180},
                          Button{form.DefButton(), "DefButton", "標準", 260}}) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.button->objectName(), QString::fromUtf8(b.name));
    EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
    EXPECT_EQ(b.button->geometry(), QRect(b.x, 216, 75, 25));
  }
  EXPECT_TRUE(form.OkButton()->isDefault());
  EXPECT_FALSE(form.CanButton()->isDefault());
}

TEST_F(HeadSetFormTest, EachFieldIsNamedByItsLabelForScreenReaders) {
  for (size_t i = 0; i < kHeadingCount; ++i) {
    SCOPED_TRACE(i);
    auto* label = form.findChild<QLabel*>(QStringLiteral("head%1_Label").arg(i));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), form.HeadEdit(i));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(form.HeadEdit(i));
    ASSERT_NE(field, nullptr);
    // "パス名：" names the field "パス名".
    std::string name = HeadingLabels()[i];
    // The full-width colon takes three bytes in UTF-8, so its byte length is cut off instead of
    // one character: "パス名：" goes from 12 bytes to 9.
    name.resize(name.size() - std::string("：").size());
    EXPECT_EQ(field->text(QAccessible::Name).toStdString(), name);
    bool labelled = false;
    // Goes through the accessibility objects related to the field as labels; one of them must be
    // the very widget found above.
    for (const auto& [other, relation] : field->relations(QAccessible::Label))
      labelled = labelled || other->object() == label;
    EXPECT_TRUE(labelled);
  }
}

TEST_F(HeadSetFormTest, TabOrderRunsFromCancelOverTheEditsToDefaults) {
  const std::vector<QWidget*> expected = {form.CanButton(),  form.OkButton(),  form.HeadEdit(0),
                                          form.HeadEdit(1),  form.HeadEdit(2), form.HeadEdit(3),
                                          form.HeadEdit(4),  form.HeadEdit(5), form.DefButton()};
  QWidget* w = expected.front();
  for (size_t i = 1; i < expected.size(); ++i) {
    // The focus chain also holds widgets that the Tab key passes over, such as labels. Those
    // without a focus policy and disabled ones are skipped to get the stops a user meets.
    do w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled());
    EXPECT_EQ(w, expected[i]) << "stop " << i << ": " << w->objectName().toStdString();
  }
}

// Filling the edits again has to overwrite "typed", because the same form object serves every
// opening.
TEST_F(HeadSetFormTest, OpensWithTheTextsInForceWhateverWasTypedLastTime) {
  form.FillEdits();
  form.HeadEdit(0)->setText(QStringLiteral("typed"));
  form.CanButtonClick();
  form.FillEdits();
  EXPECT_EQ(EditTexts(), kCustom);
}

TEST_F(HeadSetFormTest, DefaultsThenCancelChangesNothing) {
  // The checks inside the callback run while the dialog is open, the ones after M_Option_SetClick
  // once it has closed. The callback has to close the dialog, or the command would not return.
  WhenModal([this](QWidget*) {
    form.DefButton()->click();
    EXPECT_EQ(EditTexts(), DefaultHeadings());
    EXPECT_TRUE(form.isVisible()) << "標準 leaves the dialog open";
    EXPECT_EQ(host.values.Head, kCustom) << "標準 alone takes nothing over";
    form.CanButton()->click();
  });
  M_Option_SetClick(host, form);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(host.values.Head, kCustom);
  EXPECT_EQ(Captions(), kCustom);
  ASSERT_EQ(host.saved.size(), 1u) << "the settings are written also after 取消";
  EXPECT_EQ(host.saved[0].Head, kCustom);
  form.FillEdits();
  EXPECT_EQ(EditTexts(), kCustom) << "the next opening shows the texts in force";
}

// The counterpart of the cancel test: the same 標準 click, but now 設定 closes the dialog, and the
// defaults reach the values, the captions and the saved copy.
TEST_F(HeadSetFormTest, DefaultsThenSetMakesTheDefaultsTheTextsInForce) {
  WhenModal([this](QWidget*) {
    form.DefButton()->click();
    form.OkButton()->click();
  });
  M_Option_SetClick(host, form);
  EXPECT_EQ(host.values.Head, DefaultHeadings());
  EXPECT_EQ(Captions(), DefaultHeadings());
  ASSERT_EQ(host.saved.size(), 1u);
  EXPECT_EQ(host.saved[0].Head, DefaultHeadings());
}

TEST_F(HeadSetFormTest, CaptionsChangeOnlyWhenTheDialogCloses) {
  WhenModal([this](QWidget*) {
    // The keys are added behind the existing text "S", which gives the "SXY" expected after
    // closing.
    QTest::keyClicks(form.HeadEdit(2), QStringLiteral("XY"));
    EXPECT_TRUE(host.captions.empty()) << "typing must not touch the columns";
    form.OkButton()->click();
  });
  M_Option_SetClick(host, form);
  EXPECT_EQ(host.captions.at(2), "SXY");
}

TEST_F(HeadSetFormTest, KeyboardEnterSetsAndEscapeCancels) {
  struct Case {
    Qt::Key key;
    std::string head0;
  };
  for (const Case& c : {Case{Qt::Key_Return, "Pz"}, Case{Qt::Key_Escape, "P"}}) {
    SCOPED_TRACE(c.head0);
    // Puts "P" back, since the Enter case leaves "Pz" in the values and the Escape case expects
    // the text unchanged.
    host.values.Head = kCustom;
    WhenModal([this, key = c.key](QWidget* dialog) {
      // Enter finds the default button through the active window's focus: wait for it, which a
      // loaded machine gives only some passes after the show.
      (void)QTest::qWaitForWindowActive(dialog);
      form.HeadEdit(0)->setFocus();
      // Moves the cursor to the end without selecting, so that z is added to "P" instead of
      // replacing it.
      form.HeadEdit(0)->end(false);
      QTest::keyClick(form.HeadEdit(0), Qt::Key_Z, Qt::NoModifier);
      QTest::keyClick(form.HeadEdit(0), key);
    });
    M_Option_SetClick(host, form);
    EXPECT_EQ(host.values.Head[0], c.head0);
  }
}

TEST_F(HeadSetFormTest, TextsAreTakenExactlyAsTypedAndEmptyOnesGiveFiveCommas) {
  WhenModal([this](QWidget*) {
    for (size_t i = 0; i < kHeadingCount; ++i) form.HeadEdit(i)->clear();
    form.OkButton()->click();
  });
  M_Option_SetClick(host, form);
  // The additional parentheses keep the commas in the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(host.values.Head, (HeadingArray{"", "", "", "", "", ""}));
  EXPECT_EQ(host.captions.at(0), "");

  TempFolder temp;
  ScriptedDialogs dialogs;
  dialogs.Choose(temp.File("h.csv"));
  host.heading = true;
  // The export uses the same host, so the texts just set in the dialog become its heading line.
  // The host has no rows, which makes six empty texts with five commas and a line end the whole
  // file.
  ExportCommands(host, dialogs).CsvBitBtnClick();
  EXPECT_EQ(ReadBytes(temp.File("h.csv")), ",,,,,\r\n");
}

TEST_F(HeadSetFormTest, BlanksCommasAndTabsAreKept) {
  WhenModal([this](QWidget*) {
    form.HeadEdit(0)->setText(QStringLiteral("  a,b "));
    // Set directly, because a typed Tab key would move the focus instead of entering a character.
    form.HeadEdit(1)->setText(QStringLiteral("c\td"));
    form.OkButton()->click();
  });
  M_Option_SetClick(host, form);
  EXPECT_EQ(host.values.Head[0], "  a,b ");
  EXPECT_EQ(host.values.Head[1], "c\td");
}

TEST_F(HeadSetFormTest, AHeadingThatIsNotUtf8KeepsItsBytesUnlessEdited) {
  // Texts of an old settings file that convert to no characters (kept as their bytes): shown
  // with replacement characters, they must not become those characters unless retyped.
  host.values.Head[0] = "\xED\x40 old";
  // Neither byte can occur in UTF-8, so each is shown as one replacement character, EF BF BD in
  // UTF-8. After an x is added, the expected text below is two of these and the x.
  host.values.Head[1] = "\xFF\xFE";
  WhenModal([this](QWidget*) {
    form.HeadEdit(1)->setText(form.HeadEdit(1)->text() + QStringLiteral("x"));
    form.HeadEdit(2)->setText(QStringLiteral("サイズ"));
    form.OkButton()->click();
  });
  M_Option_SetClick(host, form);
  // The field was shown with a replacement character but not edited, so the original bytes must
  // survive the click on 設定.
  EXPECT_EQ(host.values.Head[0], "\xED\x40 old");
  EXPECT_EQ(host.values.Head[1], "\xEF\xBF\xBD\xEF\xBF\xBDx") << "edited: taken as shown";
  EXPECT_EQ(host.values.Head[2], "サイズ");
  EXPECT_EQ(host.values.Head[3], "A");
}

TEST_F(HeadSetFormTest, SaveFailureAfterTheDialogComesAfterTheCaptions) {
  host.fail_save = true;
  WhenModal([this](QWidget*) {
    form.DefButton()->click();
    form.OkButton()->click();
  });
  // The fake host throws from SaveSettings. The texts and captions checked below were set before
  // that and stay in force; the failure does not roll them back.
  EXPECT_THROW(M_Option_SetClick(host, form), SettingsWriteError);
  EXPECT_EQ(host.values.Head, DefaultHeadings());
  EXPECT_EQ(Captions(), DefaultHeadings());
}

// Calls the function without a dialog, to show that the captions depend just on the values held by
// the host.
TEST(HeadingCaptionsTest, PutsTheSixTextsOnTheirColumns) {
  FakeExportHost host;
  host.values.Head = kCustom;
  PutHeadingsOnColumns(host);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(host.captions.at(i), kCustom[static_cast<size_t>(i)]);
}

}  // namespace
}  // namespace kova::ui::testing
