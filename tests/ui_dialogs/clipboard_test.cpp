// The copy command: the text and the HTML table it hands to the clipboard, the controls it locks
// and its activity texts; and the real clipboard receiving both, the table read back as a Qt
// program pasting it reads it.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <vector>

#include "export/clipboard_table.h"
#include "export/lines.h"

#include "fake_export_host.h"
#include "scripted_dialogs.h"
#include "ui/export_commands.h"
#include "ui/qt_export_dialogs.h"

namespace kova::ui::testing {
namespace {

// Runs the copy command against a recording host and scripted dialogs, then against
// QtExportDialogs and the application's real clipboard. A click reads the rows and the heading
// switch from the host at that moment, so a test may change them after the commands object exists.
// What was handed over is then read from the dialogs' clipboard and clipboard_html lists, one
// entry per copy, or from the clipboard's mime data. GoogleTest makes a new fixture for each test,
// so every test starts from the two rows of SetUp.
class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.rows.Append("/d/日本", "表.txt", 7, kAttrHidden, LocalStamp{2026, 3, 4, 5, 6, 7});
    // Size 0 and no attributes: the size must still be written as "0", while the attribute leaves
    // an empty field between two TABs.
    host.rows.Append("/d", "e", 0, 0, LocalStamp{2026, 3, 4, 5, 6, 7});
  }

  FakeExportHost host;
  ScriptedDialogs dialogs;
  // Declared last because members are initialised in order of declaration, and this one is built
  // from the two above.
  ExportCommands commands{host, dialogs};
};

// Six fields, each followed by a TAB, so a line has a TAB even before its CR LF.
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
    // A new host and new dialogs for each case, so that neither rows nor the activity text of the
    // case before can satisfy the checks.
    FakeExportHost h;
    h.heading = c.heading;
    if (c.rows)
      for (const ResultRow& r : host.rows.rows()) h.rows.Append(r.path, r.name, r.size, r.attr, r.stamp);
    ScriptedDialogs d;
    ExportCommands(h, d).ClipBitBtnClick();
    ASSERT_EQ(d.clipboard.size(), 1u);
    EXPECT_EQ(d.clipboard[0], c.text);
    // The table beside it holds the same rows and heading; nothing to paste, no table.
    ASSERT_EQ(d.clipboard_html.size(), 1u);
    // The expected table comes from the same function the program has for it, so this checks which
    // rows and heading were passed on, not the markup. A heading without rows still makes a table;
    // a null heading leaves that row out.
    EXPECT_EQ(d.clipboard_html[0],
              c.text.empty() ? ""
                             : ClipboardHtmlTable(h.rows.rows(), c.heading ? &h.values.Head : nullptr));
    EXPECT_EQ(h.activity, "コピー完了");
  }
}

// The clipboard takes Unicode: a name whose bytes are not UTF-8 reaches it with U+FFFD, in the
// table as in the text, and the window says in how many lines.
TEST_F(ClipboardTest, NamesThatAreNotUtf8AreReplacedAndCounted) {
  commands.ClipBitBtnClick();
  EXPECT_TRUE(dialogs.messages.empty()) << "every name is UTF-8";
  // The byte FF occurs nowhere in UTF-8. One bad name and, in the next row, one bad folder make
  // two lines to report, so both columns must be looked at.
  host.rows.Append("/d", "raw\xFF", 1, 0, LocalStamp{2026, 3, 4, 5, 6, 7});
  host.rows.Append("/d\xC0", "x", 1, 0, LocalStamp{2026, 3, 4, 5, 6, 7});
  commands.ClipBitBtnClick();
  ASSERT_EQ(dialogs.clipboard_html.size(), 2u);
  // The enclosing ">" and "<" pin the whole cell: one U+FFFD for the one bad byte, and nothing
  // else changed.
  EXPECT_NE(dialogs.clipboard_html[1].find(">raw\uFFFD<"), std::string::npos);
  EXPECT_NE(dialogs.clipboard_html[1].find(">/d\uFFFD<"), std::string::npos);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  // The flag is true for a copy; the spreadsheet export expects the same notice with false.
  EXPECT_EQ(dialogs.messages[0], ReplacementNotice(2, true));
  EXPECT_EQ(host.activity, "コピー完了");
}

TEST_F(ClipboardTest, RunningTwiceGivesTheSameText) {
  commands.ClipBitBtnClick();
  commands.ClipBitBtnClick();
  ASSERT_EQ(dialogs.clipboard.size(), 2u);
  EXPECT_EQ(dialogs.clipboard[0], dialogs.clipboard[1]);
}

TEST_F(ClipboardTest, AnnouncesLocksCopiesFreesAndAnnouncesAgain) {
  commands.ClipBitBtnClick();
  // The exact order matters here. The activity text is emptied before each new one, the first text
  // appears before anything is locked, and the last only after everything is freed. CancelBitBtn
  // is disabled but not enabled again, so there are fifteen disables and fourteen enables.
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
  // Set after the commands object was made and still honoured, as the heading switch is read at
  // the click.
  host.heading = true;
  real.ClipBitBtnClick();
  const QString expected = QString::fromUtf8(
      (std::string("パス名\tファイル名\tサイズ\t属性\t更新日\t更新時間\r\n") + kRowLines).c_str());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("表.txt")));
}

// The cells of the first table of an HTML document, as Qt's rich text reader (what a Qt program
// pasting the clipboard uses) finds them; line breaks come back as LF.
std::vector<std::vector<QString>> TableCells(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  QTextTable* table = nullptr;
  // A QTextTable is a kind of QTextFrame, so the cast picks it out among the frames at the top
  // level. A failed cast leaves null, which is also the result when the loop finds no table.
  for (QTextFrame* f : doc.rootFrame()->childFrames())
    if ((table = qobject_cast<QTextTable*>(f)) != nullptr) break;
  std::vector<std::vector<QString>> cells;
  if (table == nullptr) return cells;
  for (int r = 0; r < table->rows(); ++r) {
    cells.emplace_back();
    for (int c = 0; c < table->columns(); ++c) {
      QTextTableCell cell = table->cellAt(r, c);
      QTextCursor cursor = cell.firstCursorPosition();
      // Keeping the anchor at the cell's first position selects all of its content, even where a
      // line break has split it into several blocks.
      cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
      QString text = cursor.selectedText();
      // selectedText() gives U+2028 for a line break and U+2029 for a paragraph break, never LF;
      // both are turned back so that the cells compare with the original names.
      text.replace(QChar(0x2028), QLatin1Char('\n')).replace(QChar(0x2029), QLatin1Char('\n'));
      cells.back().push_back(text);
    }
  }
  return cells;
}

TEST_F(ClipboardTest, SystemClipboardOffersTheTextAndBesideItTheTable) {
  // A formula-like name is copied as it is, without the apostrophe that the spreadsheet CSV puts
  // in front.
  host.rows.Append("/d", "=1+1", 3, 0, LocalStamp{2026, 3, 4, 5, 6, 7});
  // Comma, quotes, a line feed and the characters special to HTML in one name: it comes back whole
  // only if the table escapes them.
  host.rows.Append("/d", "a,\"b\"\nc<&>", 4, 0, LocalStamp{2026, 3, 4, 5, 6, 7});
  host.heading = true;
  QtExportDialogs qt_dialogs(nullptr);
  ExportCommands(host, qt_dialogs).ClipBitBtnClick();

  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasText());
  ASSERT_TRUE(data->hasHtml());
  EXPECT_TRUE(data->formats().contains(QStringLiteral("text/html")));
  // The text is the TAB lines, unchanged by the table beside it.
  std::string lines = "パス名\tファイル名\tサイズ\t属性\t更新日\t更新時間\r\n";
  for (const ResultRow& r : host.rows.rows()) AppendClipRowLine(r, lines);
  EXPECT_EQ(data->text(), QString::fromStdString(lines));
  EXPECT_EQ(data->html().toStdString(), ClipboardHtmlTable(host.rows.rows(), &host.values.Head));

  const auto cells = TableCells(data->html());
  // Six columns: the TAB that ends each text line adds no empty seventh cell to the table.
  const std::vector<std::vector<QString>> expected = {
      {"パス名", "ファイル名", "サイズ", "属性", "更新日", "更新時間"},
      {"/d/日本", "表.txt", "7", "H", "2026/03/04", "05:06:07"},
      {"/d", "e", "0", "", "2026/03/04", "05:06:07"},
      {"/d", "=1+1", "3", "", "2026/03/04", "05:06:07"},
      {"/d", "a,\"b\"\nc<&>", "4", "", "2026/03/04", "05:06:07"},
  };
  EXPECT_EQ(cells, expected);
}

TEST_F(ClipboardTest, AListTooLongForATableGoesAsTextAlone) {
  // Both sides of the limit: exactly kClipboardTableMaxRows rows still bring a table, one more
  // does not.
  for (size_t rows : {kClipboardTableMaxRows, kClipboardTableMaxRows + 1}) {
    SCOPED_TRACE(rows);
    FakeExportHost h;
    for (size_t i = 0; i < rows; ++i) h.rows.Append("/d", "f", 1, 0, LocalStamp{2026, 3, 4, 5, 6, 7});
    ScriptedDialogs d;
    ExportCommands(h, d).ClipBitBtnClick();
    ASSERT_EQ(d.clipboard.size(), 1u);
    // All rows are alike, so the length of one line times the number of rows is enough to show
    // that none was dropped.
    EXPECT_EQ(d.clipboard[0].size(), rows * std::string("/d\tf\t1\t\t2026/03/04\t05:06:07\t\r\n").size());
    // The dialogs are still handed an HTML string for the longer list, but an empty one.
    EXPECT_EQ(d.clipboard_html[0].empty(), rows > kClipboardTableMaxRows);
    EXPECT_EQ(h.activity, "コピー完了");
  }
}

TEST_F(ClipboardTest, AnEmptyCopyOffersOnlyTheEmptyText) {
  QtExportDialogs qt_dialogs(nullptr);
  // The fixture's own host already has rows, so an empty copy needs another.
  FakeExportHost empty;
  ExportCommands(empty, qt_dialogs).ClipBitBtnClick();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QString());
  // An empty table is not offered at all, so a program that prefers HTML finds only the text.
  EXPECT_FALSE(data->hasHtml());
}

}  // namespace
}  // namespace kova::ui::testing
