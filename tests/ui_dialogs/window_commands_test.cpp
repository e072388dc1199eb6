// The main window's own export, clipboard, heading, help, About, start-up and close commands, on
// real widgets: a search of a small tree, then the commands as the user reaches them, with the
// boxes that wait for the user answered from a script.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTextBrowser>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "export/clipboard_table.h"
#include "export/lines.h"
#include "modal.h"
#include "scripted_dialogs.h"
#include "settings/ini_store.h"
#include "settings/settings_values.h"
#include "temp_folder.h"
#include "ui/about_form.h"
#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/head_set_form.h"
#include "ui/help_viewer.h"
#include "ui/main_form.h"
#include "ui/qt_export_dialogs.h"
#include "ui/qt_text.h"
#include "ui/status_texts.h"
#include "window_harness.h"

namespace kova::ui::testing {
namespace {

namespace fs = std::filesystem;
using test::GroupStates;
using test::Idle;
using test::WindowHarness;

// Reads the file afresh, so a check through this sees what was really written and not what the
// window holds in memory.
Settings Load(const std::string& ini) {
  Settings s;
  Load_Ini(s, ini);
  return s;
}

// A window after a search of the harness's tree, its export dialogs answered from a script.
class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    h.Create();
    h.form->UseExportDialogs(answers);
    h.form->CreateDialogs();
    h.Search();
    // The rows are a.txt, b.txt, sub1/c.txt and sub2/d.csv. A fatal failure here keeps the test
    // body from running on a window without results.
    ASSERT_EQ(h.Rows(), 4u);
  }

  // Builds the expected text with the same line writer and from the window's own rows, so it
  // checks the row order, the heading and what surrounds the lines, but not the format of a line.
  // WindowExportBytes holds the format as literal bytes. The text is UTF-8 without a byte-order
  // mark, which callers put in front.
  std::string Csv(bool heading) {
    std::string out;
    if (heading) out += "パス名,ファイル名,サイズ,属性,更新日,更新時間\r\n";
    for (const ResultRow& r : h.form->Model().Rows().rows()) AppendFileRowLine(r, ',', out);
    return out;
  }

  WindowHarness h;
  ScriptedDialogs answers;
  TempFolder out;
};

TEST_F(WindowCommands, CsvButtonWritesTheListAndFreesTheControls) {
  answers.Choose(out.File("list.csv"), 1);
  h.form->CsvBitBtn->click();
  EXPECT_EQ(ReadBytes(out.File("list.csv")), "\xEF\xBB\xBF" + Csv(false));
  // A literal check that does not depend on Csv(): folder, name and size of a known file.
  EXPECT_NE(ReadBytes(out.File("list.csv")).find(h.data + "/sub1,c.txt,3,"), std::string::npos);
  EXPECT_EQ(h.Panel(kActivityPanel), "出力完了");
  EXPECT_EQ(GroupStates(h.form->Ops()), "-++++");
  // The folder of the chosen file is in the settings file right after the export, with a slash at
  // its end, and not only once the window closes.
  EXPECT_EQ(Load(h.ini).SaveFolder, out.path() + "/");
}

// A search of a small tree with fixed times, exported in each of the five file types.
TEST(WindowExportBytes, FixtureSearchInEachFileType) {
  WindowHarness h;
  // The fifth file brings non-ASCII folder and file names into the export. Its content is two
  // characters of three UTF-8 bytes each, hence the size 6 in the expected lines.
  test::MakeFile(h.data + "/日本/表.txt", "日本");
  // Every file of the tree gets the same local time, so the lines are known to the byte.
  std::tm local{};
  // `tm` counts years from 1900 and months from 0, so 126 and 0 stand for January 2026.
  local.tm_year = 2026 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 2;
  local.tm_hour = 3;
  local.tm_min = 4;
  local.tm_sec = 5;
  // With -1, mktime itself works out whether summer time applies, so converting the result back to
  // local time gives 03:04:05 again.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  for (const auto& e : fs::recursive_directory_iterator(h.data))
    if (e.is_regular_file()) {
      // The first entry is the access time, the second the modification time. They have to be set
      // before h.Search fills the rows.
      const timespec times[2] = {{when, 0}, {when, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, e.path().c_str(), times, 0), 0);
    }
  h.Create();
  ScriptedDialogs answers;
  h.form->UseExportDialogs(answers);
  h.Search();
  ASSERT_EQ(h.Rows(), 5u);

  const std::string d = h.data;  // ASCII: the same in both encodings
  // Builds the five expected rows for one separator. The Japanese names come in already encoded
  // for the file type, while the size stays 6 in both encodings because it is the size on disk,
  // not that of the exported text.
  auto lines = [&](char sep, const std::string& nihon, const std::string& hyo) {
    // `t` begins with a separator and follows another one, which leaves the attribute field empty:
    // with a comma, a row ends in "a.txt,2,,2026/01/02,03:04:05".
    const std::string t = std::string(1, sep) + "2026/01/02" + sep + "03:04:05\r\n";
    return d + sep + "a.txt" + sep + "2" + sep + t +
           d + sep + "b.txt" + sep + "5" + sep + t +
           d + "/sub1" + sep + "c.txt" + sep + "3" + sep + t +
           d + "/sub2" + sep + "d.csv" + sep + "3" + sep + t +
           d + "/" + nihon + sep + hyo + ".txt" + sep + "6" + sep + t;
  };
  struct Case {
    const char* type;
    QPushButton* button;
    size_t type_index;
    std::string bytes;
  };
  // The type index counts within the list of the button's own dialog, so it starts again at 0 for
  // the text button. In Shift-JIS the second byte of 表 is 0x5C, the ASCII backslash, so these rows
  // also catch a writer that handles converted names byte by byte as ASCII.
  const Case cases[] = {
      {"CSVﾌｧｲﾙ (*.CSV)", h.form->CsvBitBtn, 0, lines(',', "\x93\xFA\x96\x7B", "\x95\x5C")},
      {"CSVﾌｧｲﾙ UTF-8 (*.CSV)", h.form->CsvBitBtn, 1, "\xEF\xBB\xBF" + lines(',', "日本", "表")},
      // Plain names and a folder path that begins with "/": nothing to quote or guard.
      {"CSVﾌｧｲﾙ 表計算用 UTF-8 (*.CSV)", h.form->CsvBitBtn, 2,
       "\xEF\xBB\xBF" + lines(',', "日本", "表")},
      {"ﾃｷｽﾄﾌｧｲﾙ (*.TXT)", h.form->TextBitBtn, 0, lines('\t', "\x93\xFA\x96\x7B", "\x95\x5C")},
      {"ﾃｷｽﾄﾌｧｲﾙ UTF-8 (*.TXT)", h.form->TextBitBtn, 1, "\xEF\xBB\xBF" + lines('\t', "日本", "表")},
  };
  TempFolder out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Indexes 0 and 1 occur for both buttons, so the button's name is added to keep the output
    // files apart.
    const std::string name = out.File(std::to_string(c.type_index) + c.button->objectName().toStdString());
    answers.Choose(name, c.type_index);
    c.button->click();
    // Ties the scripted index to the description the window offered at that place; a reordered
    // type list fails here and not just in the bytes.
    EXPECT_EQ(answers.save_requests.back().types.at(c.type_index).description, c.type);
    EXPECT_EQ(ReadBytes(name), c.bytes);
  }
  EXPECT_TRUE(answers.messages.empty()) << "every character has a Shift-JIS form";
}

// The spreadsheet type picked in the real save dialog: its rows keep six fields and no name is
// left to run as a formula.
TEST(WindowExportBytes, SpreadsheetTypeChosenInTheSaveDialog) {
  WindowHarness h;
  // The name has both a leading "=" and a comma, so one row exercises the formula guard and the
  // quoting together.
  test::MakeFile(h.data + "/=1+1,x.txt", "");
  h.Create();
  QtExportDialogs real(h.form.get());
  h.form->UseExportDialogs(real);
  h.Search();
  TempFolder out;
  const std::string name = out.File("sheet.csv");
  WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->nameFilters().contains(QStringLiteral("CSVﾌｧｲﾙ 表計算用 UTF-8 (*.CSV)")));
    d->selectNameFilter(QStringLiteral("CSVﾌｧｲﾙ 表計算用 UTF-8 (*.CSV)"));
    d->selectFile(QString::fromStdString(name));
    static_cast<QDialog*>(d)->accept();
  });
  h.form->CsvBitBtn->click();
  const std::string bytes = ReadBytes(name);
  // "=" sorts first: the first row, right after the byte-order mark.
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF" + h.data + ",\"'=1+1,x.txt\",0,,", 0), 0u) << bytes;
  EXPECT_EQ(h.Panel(kActivityPanel), "出力完了");
}

TEST_F(WindowCommands, MenuItemsRunTheSameCommands) {
  struct Case {
    QAction* item;
    const char* file;
    char separator;
  };
  // Both items use type index 1, so the separator is what shows that each reached its own export:
  // "c.txt,3" against the same fields with a TAB.
  for (const Case& c : {Case{h.form->M_File_Csv, "m.csv", ','},
                        Case{h.form->M_File_Text, "m.txt", '\t'}}) {
    SCOPED_TRACE(c.file);
    answers.Choose(out.File(c.file), 1);
    c.item->trigger();
    const std::string bytes = ReadBytes(out.File(c.file));
    EXPECT_NE(bytes.find(std::string("c.txt") + c.separator + "3"), std::string::npos);
  }
}

TEST_F(WindowCommands, HeadingSwitchOfTheMenuPutsTheHeadingLineFirst) {
  h.form->M_Option_Check->trigger();
  answers.Choose(out.File("h.csv"), 1);
  h.form->CsvBitBtn->click();
  EXPECT_EQ(ReadBytes(out.File("h.csv")), "\xEF\xBB\xBF" + Csv(true));
  // The item is a toggle, so the second trigger switches the heading off again. The next export
  // must then lack the line, which shows that the switch is read for each export.
  h.form->M_Option_Check->trigger();
  answers.Choose(out.File("n.csv"), 1);
  h.form->CsvBitBtn->click();
  EXPECT_EQ(ReadBytes(out.File("n.csv")), "\xEF\xBB\xBF" + Csv(false));
}

TEST_F(WindowCommands, CreationFailureShowsThePlainBoxAndLeavesTheWindowAsItWas) {
  const std::string before = GroupStates(h.form->Ops());
  // The parent folder does not exist, so the file cannot be created at all. This is a different
  // path from a write that fails later, as with /dev/full below.
  answers.Choose(out.File("no/such/folder/list.csv"));
  h.form->CsvBitBtn->click();
  EXPECT_EQ(answers.messages, std::vector<std::string>{out.File("no/such/folder/list.csv") + "I/O Error"});
  EXPECT_EQ(GroupStates(h.form->Ops()), before);
  // The panel still shows the end of the search, because the export never got under way. The
  // failure goes to the plain message box, and the harness's list of error boxes stays empty.
  EXPECT_EQ(h.Panel(kActivityPanel), "検索終了");
  EXPECT_TRUE(h.dialogs.errors.empty());
}

TEST_F(WindowCommands, FullDiskShowsTheErrorBoxWithTheFileNameAndFreesTheControls) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  // This device opens normally but every write to it fails for lack of space, which gives a full
  // disk without filling one.
  answers.Choose("/dev/full");
  // The path exists already, so the overwrite question is answered with Yes to let the export go
  // on to the writing; the script's default answer is No.
  answers.overwrite_answer = true;
  h.form->CsvBitBtn->click();
  ASSERT_EQ(h.dialogs.errors.size(), 1u);
  // Only the file name and the colon are fixed here; the reason after them is left open.
  EXPECT_EQ(h.dialogs.errors[0].rfind("/dev/full: ", 0), 0u) << h.dialogs.errors[0];
  EXPECT_NE(h.Panel(kActivityPanel), "出力完了");
  EXPECT_EQ(GroupStates(h.form->Ops()), "-++++");
}

TEST_F(WindowCommands, ClipButtonPutsTheRowsOnTheSystemClipboard) {
  // ScriptedDialogs merely records what is copied, so the real dialogs are needed for anything to
  // reach the system clipboard.
  QtExportDialogs real(h.form.get());
  h.form->UseExportDialogs(real);
  h.form->ClipBitBtn->click();
  std::string expected;
  for (const ResultRow& r : h.form->Model().Rows().rows()) AppendClipRowLine(r, expected);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), ToQString(expected));
  // The plain text and the HTML table must be offered together in one clipboard entry, so that the
  // program pasting can take either.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->html().toStdString(), ClipboardHtmlTable(h.form->Model().Rows().rows(), nullptr));
  EXPECT_EQ(h.Panel(kActivityPanel), "コピー完了");
  EXPECT_EQ(GroupStates(h.form->Ops()), "-++++");
}

TEST_F(WindowCommands, HeadingDialogOfTheMenuSetsTheColumnsAndTheSettingsFile) {
  WhenModal([this](QWidget* w) {
    // Makes sure that the modal widget is the heading dialog before its edits are used. On a
    // mismatch the lambda ends and WhenModal closes the dialog later.
    ASSERT_EQ(w, h.form->HeadSetForm);
    h.form->HeadSetForm->HeadEdit(0)->setText(QStringLiteral("場所"));
    h.form->HeadSetForm->OkButton()->click();
  });
  h.form->M_Option_Set->trigger();
  EXPECT_EQ(h.form->Model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("場所"));
  // OK writes the heading to the file at once, without waiting for the window to close.
  EXPECT_EQ(Load(h.ini).Head[0], "場所");
  EXPECT_EQ(h.Rows(), 4u) << "the list stays";
}

TEST_F(WindowCommands, AboutOfTheMenuRunsModallyAndChangesNothing) {
  const std::string before = GroupStates(h.form->Ops());
  WhenModal([this](QWidget* w) {
    ASSERT_EQ(w, h.form->AboutForm);
    EXPECT_EQ(h.form->AboutForm->NameLabel()->text(), QStringLiteral("ＫＯＶＡ  for  Windows 95"));
    h.form->AboutForm->OkButton()->click();
  });
  h.form->M_Help_About->trigger();
  // The trigger returns only after OK has ended the modal run. The form is hidden then but still
  // exists, so it can be asked here.
  EXPECT_FALSE(h.form->AboutForm->isVisible());
  EXPECT_EQ(GroupStates(h.form->Ops()), before);
}

TEST_F(WindowCommands, HelpContentsOpensThePageOfKovaHlpBesideTheProgram) {
  EXPECT_EQ(h.form->HelpFileName(), "KOVA.HLP");
  // No WhenModal is needed: the help window is not modal, so the trigger returns while it stays
  // open.
  h.form->M_Help_Contents->trigger();
  HelpViewer& viewer = h.form->Help();
  ASSERT_NE(viewer.Window(), nullptr);
  EXPECT_TRUE(viewer.Window()->isVisible());
  // This test program has the shipped page in "help" beside it, as the window program has.
  EXPECT_TRUE(viewer.Browser()->source().toLocalFile().endsWith(QStringLiteral("/help/KOVA.html")));
  EXPECT_TRUE(viewer.Browser()->toPlainText().contains(QStringLiteral("ザンテル ヘルプ 目次")));
}

// Counts how often the settings file is replaced, by watching its folder.
class ReplaceCounter {
 public:
  explicit ReplaceCounter(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
    // The watch is on the folder because a rename puts a new file in place of the old one, and a
    // watch on the file itself would stay with the old one.
    inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~ReplaceCounter() { close(fd_); }
  // Returns the replacements since the last call and empties the queue, so consecutive calls count
  // separate stretches of time.
  int Take() {
    int n = 0;
    alignas(inotify_event) char buf[8192];
    // The descriptor does not block, so read fails once no event is left and the loop ends instead
    // of waiting.
    for (ssize_t len; (len = read(fd_, buf, sizeof buf)) > 0;)
      for (char* p = buf; p < buf + len;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if ((e->mask & IN_MOVED_TO) && e->len > 0 && std::string(e->name) == "KOVA.INI") ++n;
        // Records differ in length: a fixed header, then `len` bytes of name with padding.
        // Stepping by the header size alone would land inside a name.
        p += sizeof(inotify_event) + e->len;
      }
    return n;
  }

 private:
  int fd_;
};

TEST(WindowEnd, EndCommandSavesTwiceAndTheCloseBoxOnce) {
  struct Case {
    const char* how;
    std::function<void(TMainForm&)> close;
    int saves;
  };
  const Case cases[] = {
      {"End button", [](TMainForm& f) { f.EndBitBtn->click(); }, 2},
      {"閉じる(&X)", [](TMainForm& f) { f.M_File_Close->trigger(); }, 2},
      {"close box", [](TMainForm& f) { f.close(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    WindowHarness h;
    h.Create();
    // Made after Create, so that nothing written while the window starts is counted.
    ReplaceCounter counter(fs::path(h.ini).parent_path().string());
    h.form->Save_Ini();  // one save, to learn how many replacements make one
    const int per_save = counter.Take();
    // With a count of 0 per save the comparison below would be 0 == 0 for a close that saves
    // nothing.
    ASSERT_GT(per_save, 0);
    c.close(*h.form);
    Idle();
    EXPECT_EQ(counter.Take(), c.saves * per_save);
    EXPECT_FALSE(h.form->isVisible());
  }
}

TEST(WindowEnd, UnwritableSettingsAtCloseShowTheErrorThenOfferToQuitWithoutSaving) {
  for (bool quit : {false, true}) {
    SCOPED_TRACE(quit);
    WindowHarness h;
    h.Create();
    ScriptedDialogs answers;
    answers.quit_answer = quit;
    h.form->UseExportDialogs(answers);
    // The settings folder turns into a file: no save can succeed, also for root.
    const fs::path folder = fs::path(h.ini).parent_path();
    // Only replacing the folder works for every user, since root may write in spite of permission
    // bits.
    fs::remove_all(folder);
    WriteBytes(folder.string(), "not a folder");
    h.form->close();
    Idle();
    EXPECT_EQ(h.dialogs.errors, std::vector<std::string>{"KOVA.INI に書き込めません"});
    EXPECT_EQ(answers.quit_questions.size(), 1u);
    // Answering No vetoes the close and the window stays; answering Yes lets it go although
    // nothing was saved.
    EXPECT_EQ(h.form->isVisible(), !quit);
    if (!quit) {
      // Every further close asks again; once the folder is back, the close saves and ends.
      fs::remove(folder);
      h.form->close();
      Idle();
      EXPECT_FALSE(h.form->isVisible());
      EXPECT_EQ(answers.quit_questions.size(), 1u);
    }
  }
}

TEST(WindowEnd, EndCommandWhoseSaveFailsKeepsTheWindowOpen) {
  WindowHarness h;
  h.Create();
  ScriptedDialogs answers;
  h.form->UseExportDialogs(answers);
  const fs::path folder = fs::path(h.ini).parent_path();
  fs::remove_all(folder);
  WriteBytes(folder.string(), "not a folder");
  h.form->EndBitBtn->click();
  Idle();
  // Exactly one error: the End command stops at its own failed save and does not go on to the
  // close, which would save, fail and ask again.
  EXPECT_EQ(h.dialogs.errors, std::vector<std::string>{"KOVA.INI に書き込めません"});
  EXPECT_TRUE(answers.quit_questions.empty()) << "the End command's own save failed: no close";
  EXPECT_TRUE(h.form->isVisible());
}

TEST(WindowEnd, CloseKeepsAnOldShiftJisFileAndTheUtf8LineInIt) {
  WindowHarness h;
  // As a Japanese Windows desktop left it, with one line added since by a UTF-8 editor.
  const std::string sjis_settei = "\x90\xDD\x92\xE8";            // 設定
  const std::string sjis_midashi = "\x8C\xA9\x8F\x6F\x82\xB5";   // 見出し
  const std::string sjis_pasumei = "\x83\x70\x83\x58\x96\xBC";   // パス名
  const std::string old_lines = "[" + sjis_settei + "]\r\nFind Folder=" + h.data + "\r\n[" +
                                sjis_midashi + "]\r\nHead0=" + sjis_pasumei + "\r\n";
  // The file now mixes two encodings, so neither can be assumed for the whole of it: the old lines
  // are Shift-JIS and the last one is UTF-8.
  WriteBytes(h.ini, old_lines + "[S]\r\nk=日本\r\n");
  h.Create();
  EXPECT_EQ(h.form->Model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("パス名"));
  h.form->M_File_Close->trigger();
  Idle();
  ASSERT_FALSE(h.form->isVisible());
  const std::string file = ReadBytes(h.ini);
  // Eight bytes are the bracket, four bytes of Shift-JIS, the closing bracket and CR LF. The
  // section name must keep its old bytes after the save.
  EXPECT_EQ(file.substr(0, 8), "[" + sjis_settei + "]\r\n");
  EXPECT_NE(file.find("\r\n[" + sjis_midashi + "]\r\n"), std::string::npos);
  EXPECT_NE(file.find("\r\n[S]\r\nk=日本\r\n"), std::string::npos) << file;
  // The store gives UTF-8 for both kinds of line, so callers need not know how a line is encoded
  // in the file.
  EXPECT_EQ(IniStore(h.ini).Read("S", "k", ""), "日本");
  EXPECT_EQ(IniStore(h.ini).Read("見出し", "Head0", ""), "パス名");
  EXPECT_EQ(file.find("[設定]"), std::string::npos) << "no second section of the name";
  EXPECT_EQ(file.find("[見出し]"), std::string::npos) << "no second section of the name";
}

// Runs `body` with the working folder changed to `folder`: the start folder of the settings.
void InFolder(const std::string& folder, const std::function<void()>& body) {
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  body();
  // The working folder belongs to the whole process; left changed, it would carry over into the
  // tests that follow.
  fs::current_path(before);
}

TEST(WindowStart, ARemovedSearchFolderFallsBackToTheStartFolder) {
  WindowHarness h;
  Settings s = Load(h.ini);
  s.FindFolder = h.vol_b + "/gone";  // on the other volume, and removed since the last run
  Save_Ini(s, h.ini);
  InFolder(h.data + "/sub1", [&] { h.Create(); });
  EXPECT_EQ(h.form->DriveComboBox1->Drive(), h.vol_a);
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), h.data + "/sub1");
  EXPECT_FALSE(h.Panel(kCapacityPanel).empty()) << "the capacity check ran";
  // No search has run yet, and the last mark is "-" where the tests that have searched see
  // "-++++".
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
}

TEST(WindowStart, DialogsAreMadeAfterTheWindowAndTheHeadingsStartFromTheSettings) {
  WindowHarness h;
  Settings s = Load(h.ini);
  s.Head[3] = "属性欄";
  Save_Ini(s, h.ini);
  // With false the harness leaves the last start-up steps to the test, which makes the state
  // before the dialogs exist visible. FormCreate and CreateDialogs then follow by hand in that
  // order.
  h.Create(false);
  EXPECT_EQ(h.form->AboutForm, nullptr);
  EXPECT_EQ(h.form->HeadSetForm, nullptr);
  h.form->FormCreate();
  h.form->CreateDialogs();
  ASSERT_NE(h.form->HeadSetForm, nullptr);
  // The dialog is not opened here, so its edits are filled by a direct call.
  h.form->HeadSetForm->FillEdits();
  EXPECT_EQ(h.form->HeadSetForm->HeadEdit(3)->text(), QStringLiteral("属性欄"));
  EXPECT_EQ(h.form->Model().headerData(3, Qt::Horizontal).toString(), QStringLiteral("属性欄"));
}

}  // namespace
}  // namespace kova::ui::testing
