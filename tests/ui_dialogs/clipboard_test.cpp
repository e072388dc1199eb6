// The copy command: the text it hands to the clipboard, the controls it locks and its activity
// texts; and the real clipboard receiving that text as Unicode.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "fake_export_host.h"
#include "scripted_dialogs.h"
#include "ui/export_commands.h"
#include "ui/qt_export_dialogs.h"

namespace kova::ui::testing {
namespace {

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.rows.Append("/d/日本", "表.txt", 7, kAttrHidden, LocalStamp{2026, 3, 4, 5, 6, 7});
    host.rows.Append("/d", "e", 0, 0, LocalStamp{2026, 3, 4, 5, 6, 7});
  }

  FakeExportHost host;
  ScriptedDialogs dialogs;
  ExportCommands commands{host, dialogs};
};

const char kRowLines[] =
    "/d/日本\t表.txt\t7\tH\t2026/03/04\t05:06:07\t\r\n"
    "/d\te\t0\t\t2026/03/04\t05:06:07\t\r\n";

TEST_F(ClipboardTest, TextIsTheOptionalHeadingThenRowLinesEndingInTab) {
  struct Case {
    bool heading;
    bool rows;
    std::string text;
  };
  const Case cases[] = {
      {false, true, kRowLines},
      {true, true, std::string("パス名\tファイル名\tサイズ\t属性\t更新日\t更新時間\r\n") + kRowLines},
      {true, false, "パス名\tファイル名\tサイズ\t属性\t更新日\t更新時間\r\n"},
      {false, false, ""},  // an empty text still replaces what the clipboard held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "heading " << c.heading << ", rows " << c.rows);
    FakeExportHost h;
    h.heading = c.heading;
    if (c.rows)
      for (const ResultRow& r : host.rows.rows()) h.rows.Append(r.path, r.name, r.size, r.attr, r.stamp);
    ScriptedDialogs d;
    ExportCommands(h, d).ClipBitBtnClick();
    ASSERT_EQ(d.clipboard.size(), 1u);
    EXPECT_EQ(d.clipboard[0], c.text);
    EXPECT_EQ(h.activity, "コピー完了");
  }
}

TEST_F(ClipboardTest, RunningTwiceGivesTheSameText) {
  commands.ClipBitBtnClick();
  commands.ClipBitBtnClick();
  ASSERT_EQ(dialogs.clipboard.size(), 2u);
  EXPECT_EQ(dialogs.clipboard[0], dialogs.clipboard[1]);
}

TEST_F(ClipboardTest, AnnouncesLocksCopiesFreesAndAnnouncesAgain) {
  commands.ClipBitBtnClick();
  const std::vector<std::string> expected = {
      "activity []", "activity [クリップボードへコピー中]",
      "disable CancelBitBtn", "disable StartBitBtn", "disable EndBitBtn", "disable ClipBitBtn",
      "disable CsvBitBtn", "disable TextBitBtn", "disable ComboBox1", "disable DriveComboBox1",
      "disable DirectoryListBox1", "disable M_File", "disable M_File_Clip", "disable M_File_Csv",
      "disable M_File_Text", "disable M_Option", "disable M_Help",
      "enable StartBitBtn", "enable EndBitBtn", "enable ClipBitBtn", "enable CsvBitBtn",
      "enable TextBitBtn", "enable ComboBox1", "enable DriveComboBox1",
      "enable DirectoryListBox1", "enable M_File", "enable M_File_Clip", "enable M_File_Csv",
      "enable M_File_Text", "enable M_Option", "enable M_Help",
      "activity []", "activity [コピー完了]",
  };
  EXPECT_EQ(host.log, expected);
  EXPECT_TRUE(host.saved.empty()) << "the copy writes no settings";
}

TEST_F(ClipboardTest, SystemClipboardReceivesTheTextAsUnicode) {
  QtExportDialogs qt_dialogs(nullptr);
  ExportCommands real(host, qt_dialogs);
  host.heading = true;
  real.ClipBitBtnClick();
  const QString expected = QString::fromUtf8(
      (std::string("パス名\tファイル名\tサイズ\t属性\t更新日\t更新時間\r\n") + kRowLines).c_str());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("表.txt")));
}

}  // namespace
}  // namespace kova::ui::testing
