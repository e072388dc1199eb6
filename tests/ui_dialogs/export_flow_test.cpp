// The file export command step by step: what the save dialog is asked, when the overwrite
// question comes, what SaveFolder becomes, which controls are locked and what the user reads.

#include <gtest/gtest.h>

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "fake_export_host.h"
#include "scripted_dialogs.h"
#include "settings/ini_store.h"
#include "temp_folder.h"
#include "ui/export_commands.h"

namespace kova::ui::testing {
namespace {

// Runs the export commands against a scripted dialog and a fake host, then compares what those two
// recorded, and the bytes on disk, with fixed expectations. A fixture test sets the answers in
// dialogs, calls a command and reads from host.log, host.saved, host.activity, dialogs.messages or
// the exported file. Taken together the tests pin one order: save dialog, overwrite question,
// SaveFolder stored and saved, file created, controls locked, rows written, controls freed. A step
// that fails or is refused must leave the later ones undone, apart from freeing the controls. The
// last test checks by itself how a folder is cut from a path.
const LocalStamp kStamp{2024, 1, 2, 3, 4, 5};

// GoogleTest builds a new fixture object for each test, so answers and logs do not carry over.
// Members are constructed in the order they are declared: host and dialogs must stay above
// commands, whose constructor takes them.
class ExportFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The slash at the end is needed: the folder taken from a chosen name keeps its last slash,
    // and the tests compare both as plain strings.
    host.values.SaveFolder = temp.path() + "/";
    // The two rows cover both forms of the attribute field: 0 gives an empty field, kAttrReadOnly
    // gives R.
    host.rows.Append("/data/a", "b.txt", 12, 0, kStamp);
    host.rows.Append("/data/a", "c.log", 0, kAttrReadOnly, kStamp);
    // Differs from the texts an export sets, so a test can tell an untouched activity text from a
    // written one.
    host.activity = "検索終了";
  }

  TempFolder temp;
  FakeExportHost host;
  ScriptedDialogs dialogs;
  ExportCommands commands{host, dialogs};
};

// The exact bytes of the two rows without a heading. The last line ends in CR LF too, the
// attribute 0 leaves two commas side by side, and date and time parts are padded to two digits, so
// hour 3 becomes 03.
const char kRowsCsv[] =
    "/data/a,b.txt,12,,2024/01/02,03:04:05\r\n"
    "/data/a,c.log,0,R,2024/01/02,03:04:05\r\n";

TEST_F(ExportFlowTest, SaveDialogProposesTheKindsNameAndTypesInTheRememberedFolder) {
  struct Case {
    void (ExportCommands::*command)();
    const char* name;
    std::vector<FileType> types;
  };
  // The order of the types counts as much as their texts, because a choice is made by index: 1 is
  // the UTF-8 type in the empty-list test below.
  const Case cases[] = {
      {&ExportCommands::CsvBitBtnClick, "untitle.csv",
       {{"CSVﾌｧｲﾙ (*.CSV)", "*.CSV", ""},
        {"CSVﾌｧｲﾙ UTF-8 (*.CSV)", "*.CSV", ""},
        {"CSVﾌｧｲﾙ 表計算用 UTF-8 (*.CSV)", "*.CSV", ""},
        {"Excelﾌﾞｯｸ (*.xlsx)", "*.xlsx", "untitle.xlsx"}}},
      {&ExportCommands::TextBitBtnClick, "untitle.txt",
       {{"ﾃｷｽﾄﾌｧｲﾙ (*.TXT)", "*.TXT", ""}, {"ﾃｷｽﾄﾌｧｲﾙ UTF-8 (*.TXT)", "*.TXT", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script keeps adding requests; without this the second round would find two and stop at
    // the size check.
    dialogs.save_requests.clear();
    (commands.*c.command)();
    ASSERT_EQ(dialogs.save_requests.size(), 1u);
    const SaveRequest& r = dialogs.save_requests[0];
    EXPECT_EQ(r.file_name, c.name);
    EXPECT_EQ(r.folder, temp.path() + "/");
    // Fatal on a mismatch, since the loop below indexes r.types by the length of the expected list
    // and would read past the end of a shorter one.
    ASSERT_EQ(r.types.size(), c.types.size());
    for (size_t i = 0; i < c.types.size(); ++i) {
      EXPECT_EQ(r.types[i].description, c.types[i].description);
      EXPECT_EQ(r.types[i].pattern, c.types[i].pattern);
      EXPECT_EQ(r.types[i].proposed_name, c.types[i].proposed_name);
    }
  }
}

TEST_F(ExportFlowTest, KindIsComparedByteForByte) {
  // Only "csv" selects the CSV settings: "CSV" is another kind, and gives the text settings.
  dialogs.Choose(temp.File("x.out"));
  commands.File_Out("CSV");
  EXPECT_EQ(dialogs.save_requests.at(0).file_name, "untitle.txt");
  // No row holds a TAB, so one found in the file comes from the separator of the text settings.
  EXPECT_NE(ReadBytes(temp.File("x.out")).find('\t'), std::string::npos);
}

// The script keeps its choice, so both clicks are given mine.csv. The second request must still
// propose untitle.csv: the folder is remembered between exports, the name is not.
TEST_F(ExportFlowTest, ProposedNameStaysAfterAnotherNameWasChosen) {
  dialogs.Choose(temp.File("mine.csv"));
  commands.CsvBitBtnClick();
  commands.CsvBitBtnClick();  // the file exists now; the question is answered No
  ASSERT_EQ(dialogs.save_requests.size(), 2u);
  EXPECT_EQ(dialogs.save_requests[1].file_name, "untitle.csv");
  EXPECT_EQ(dialogs.save_requests[1].folder, temp.path() + "/");
}

// Without a Choose() the scripted dialog answers as if cancelled. The command must then return
// before it touches the settings, the controls or the activity text.
TEST_F(ExportFlowTest, CancelledDialogChangesNothing) {
  host.values.SaveFolder = "/somewhere/else/";
  commands.CsvBitBtnClick();
  EXPECT_EQ(host.values.SaveFolder, "/somewhere/else/");
  EXPECT_TRUE(host.saved.empty());
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(dialogs.overwrite_questions.empty());
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(host.activity, "検索終了");
}

TEST_F(ExportFlowTest, ExistingFileAnsweredNoIsLeftAndNothingChanges) {
  const std::string name = temp.File("old.csv");
  WriteBytes(name, "old content");
  // Deliberately not the folder of the chosen file: if SaveFolder were taken over before the
  // question is answered, the check below would see it.
  host.values.SaveFolder = "/before/";
  dialogs.Choose(name);
  dialogs.overwrite_answer = false;
  commands.CsvBitBtnClick();
  ASSERT_EQ(dialogs.overwrite_questions.size(), 1u);
  EXPECT_EQ(dialogs.overwrite_questions[0], name + " に上書きしますか？");
  EXPECT_EQ(ReadBytes(name), "old content");
  EXPECT_EQ(host.values.SaveFolder, "/before/");
  EXPECT_TRUE(host.saved.empty());
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(host.activity, "検索終了");
}

TEST_F(ExportFlowTest, ExistingFileAnsweredYesIsReplacedFromItsStart) {
  const std::string name = temp.File("old.csv");
  WriteBytes(name, std::string(5000, 'x'));  // longer than the export: nothing of it may remain
  dialogs.Choose(name);
  dialogs.overwrite_answer = true;
  commands.CsvBitBtnClick();
  EXPECT_EQ(dialogs.overwrite_questions.size(), 1u);
  EXPECT_EQ(ReadBytes(name), kRowsCsv);
  EXPECT_EQ(host.activity, "出力完了");
}

TEST_F(ExportFlowTest, NewFileIsWrittenWithoutAQuestion) {
  dialogs.Choose(temp.File("new.csv"));
  commands.CsvBitBtnClick();
  EXPECT_TRUE(dialogs.overwrite_questions.empty());
  EXPECT_EQ(ReadBytes(temp.File("new.csv")), kRowsCsv);
}

TEST_F(ExportFlowTest, AFolderOfTheChosenNameIsNoFileToOverwrite) {
  // The existence test asks for a file: a folder gets no question, and cannot be created.
  std::filesystem::create_directory(temp.File("dir.csv"));
  dialogs.Choose(temp.File("dir.csv"));
  commands.CsvBitBtnClick();
  EXPECT_TRUE(dialogs.overwrite_questions.empty());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  // The message is the full name followed directly by the error text, with no space or colon
  // between them.
  EXPECT_EQ(dialogs.messages[0], temp.File("dir.csv") + "I/O Error");
}

TEST_F(ExportFlowTest, CompleteExportLocksFifteenControlsAndFreesFourteen) {
  dialogs.Choose(temp.File("list.csv"));
  commands.CsvBitBtnClick();
  // The comparison covers order as well as content. The settings are saved first, then 15 controls
  // are locked; each activity text is preceded by an empty one; the closing text comes before the
  // controls are freed. CancelBitBtn is the one control that is disabled and not enabled again,
  // hence 14 at the end.
  const std::vector<std::string> expected = {
      "save",
      "disable CancelBitBtn", "disable StartBitBtn", "disable EndBitBtn", "disable ClipBitBtn",
      "disable CsvBitBtn", "disable TextBitBtn", "disable ComboBox1", "disable DriveComboBox1",
      "disable DirectoryListBox1", "disable M_File", "disable M_File_Clip", "disable M_File_Csv",
      "disable M_File_Text", "disable M_Option", "disable M_Help",
      "activity []", "activity [出力中]",
      "activity []", "activity [出力完了]",
      "enable StartBitBtn", "enable EndBitBtn", "enable ClipBitBtn", "enable CsvBitBtn",
      "enable TextBitBtn", "enable ComboBox1", "enable DriveComboBox1",
      "enable DirectoryListBox1", "enable M_File", "enable M_File_Clip", "enable M_File_Csv",
      "enable M_File_Text", "enable M_Option", "enable M_Help",
  };
  EXPECT_EQ(host.log, expected);
  EXPECT_FALSE(host.IsEnabled(Control::CancelBitBtn));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ExportFlowTest, SaveFolderIsTheChosenFolderAndIsSavedBeforeTheFileIsMade) {
  const std::string name = temp.File("list.csv");
  dialogs.Choose(name);
  commands.CsvBitBtnClick();
  EXPECT_EQ(host.values.SaveFolder, temp.path() + "/");
  // One export makes one save, and the copy handed over at that moment must already hold the
  // folder.
  ASSERT_EQ(host.saved.size(), 1u);
  EXPECT_EQ(host.saved[0].SaveFolder, temp.path() + "/");
}

TEST_F(ExportFlowTest, CreationFailureShowsNameAndIOErrorAfterTheSave) {
  // /a/b/list.csv: the folder does not exist here, so the file cannot be created; SaveFolder has
  // already taken its folder and reached the settings.
  ASSERT_FALSE(std::filesystem::exists("/a/b"));
  dialogs.Choose("/a/b/list.csv");
  commands.CsvBitBtnClick();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], "/a/b/list.csvI/O Error");
  EXPECT_EQ(host.values.SaveFolder, "/a/b/");
  ASSERT_EQ(host.saved.size(), 1u);
  EXPECT_EQ(host.saved[0].SaveFolder, "/a/b/");
  EXPECT_EQ(host.log, std::vector<std::string>{"save"});  // no control, no activity text
  EXPECT_EQ(host.activity, "検索終了");
}

// The exception leaves the command and reaches its caller. As saving comes before creating the
// file and locking the controls, there is nothing to undo: no file, no log entry, no dialog text
// to take back.
TEST_F(ExportFlowTest, SettingsSaveFailureEndsTheExportBeforeTheFileIsMade) {
  host.fail_save = true;
  const std::string name = temp.File("list.csv");
  dialogs.Choose(name);
  // A try block instead of EXPECT_THROW, because the text of the exception is checked too. FAIL()
  // returns from the test when nothing was thrown.
  try {
    commands.CsvBitBtnClick();
    FAIL() << "the save failure must end the command";
  } catch (const SettingsWriteError& e) {
    EXPECT_STREQ(e.what(), "KOVA.INI に書き込めません");
  }
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(host.activity, "検索終了");
}

TEST_F(ExportFlowTest, EmptyListGivesTheHeadingLineOrAnEmptyFile) {
  struct Case {
    bool heading;
    const char* bytes;
  };
  const Case cases[] = {
      {true, "パス名,ファイル名,サイズ,属性,更新日,更新時間\r\n"},
      {false, ""},
  };
  host.rows.Clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    host.heading = c.heading;
    // Each round needs a name of its own; an existing file would bring the overwrite question and
    // leave the old content in place.
    const std::string name = temp.File(c.heading ? "with.csv" : "without.csv");
    dialogs.Choose(name, 1);  // the UTF-8 type, to read the heading as it stands
    commands.CsvBitBtnClick();
    const std::string bom = "\xEF\xBB\xBF";
    // The mark is written even when there is no heading, so the second case expects a file of
    // exactly three bytes.
    EXPECT_EQ(ReadBytes(name), bom + c.bytes);
    EXPECT_EQ(host.activity, "出力完了");
  }
  // The Shift-JIS type has no byte-order mark: an empty list without heading is zero bytes.
  host.heading = false;
  dialogs.Choose(temp.File("zero.csv"), 0);
  commands.CsvBitBtnClick();
  // Also proves that the file was made: file_size throws for a name that does not exist.
  EXPECT_EQ(std::filesystem::file_size(temp.File("zero.csv")), 0u);
}

TEST_F(ExportFlowTest, SeparatorFollowsTheCommandNotTheName) {
  dialogs.Choose(temp.File("commas.txt"));
  commands.CsvBitBtnClick();
  EXPECT_EQ(ReadBytes(temp.File("commas.txt")), kRowsCsv);
  dialogs.Choose(temp.File("tabs.csv"));
  commands.TextBitBtnClick();
  EXPECT_EQ(ReadBytes(temp.File("tabs.csv")),
            "/data/a\tb.txt\t12\t\t2024/01/02\t03:04:05\r\n"
            "/data/a\tc.log\t0\tR\t2024/01/02\t03:04:05\r\n");
}

TEST_F(ExportFlowTest, NameWithoutExtensionIsUsedAsTyped) {
  dialogs.Choose(temp.File("plain"));
  commands.CsvBitBtnClick();
  EXPECT_TRUE(std::filesystem::exists(temp.File("plain")));
  EXPECT_FALSE(std::filesystem::exists(temp.File("plain.csv")));
}

// Heading texts are joined without quotes. The six texts here, the first with a comma and the
// second empty, give a line that splits into seven fields: a, b, an empty one, c, d, e and f.
TEST_F(ExportFlowTest, HeadingTextsWithCommasAreWrittenAsTheyStand) {
  host.heading = true;
  host.values.Head = {"a,b", "", "c", "d", "e", "f"};
  host.rows.Clear();
  dialogs.Choose(temp.File("h.csv"));
  commands.CsvBitBtnClick();
  EXPECT_EQ(ReadBytes(temp.File("h.csv")), "a,b,,c,d,e,f\r\n");
}

// Counts directory entries, so the result includes "." and ".." and the descriptor opendir itself
// holds: with three files open it gives 6. Only the difference between two calls means anything.
// Gives 0 when the folder cannot be opened.
int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

TEST_F(ExportFlowTest, FullDiskClosesTheFileFreesTheControlsAndNamesTheFile) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  // Up to 48 bytes a row makes some 950 KB, far more than a small output buffer holds, so writing
  // can fail while rows are still being produced and not just at the close.
  for (int i = 0; i < 20000; ++i) host.rows.Append("/data/many", "file.txt", i, 0, kStamp);
  dialogs.Choose("/dev/full");
  dialogs.overwrite_answer = true;  // /dev/full is an existing file that is not a folder
  // Taken right before the command, so that a descriptor opened by the test or the fixture does
  // not count as a leak.
  const int descriptors = OpenDescriptors();
  try {
    commands.CsvBitBtnClick();
    FAIL() << "a full disk must not pass as a finished export";
  } catch (const FileWriteError& e) {
    EXPECT_EQ(std::string(e.what()), std::string("/dev/full: ") + std::strerror(ENOSPC));
  }
  EXPECT_EQ(OpenDescriptors(), descriptors) << "the file was left open";
  // The same 14 controls that a complete export frees; the failure path has to release them before
  // the exception reaches the caller.
  for (Control c : {Control::StartBitBtn, Control::EndBitBtn, Control::ClipBitBtn,
                    Control::CsvBitBtn, Control::TextBitBtn, Control::ComboBox1,
                    Control::DriveComboBox1, Control::DirectoryListBox1, Control::M_File,
                    Control::M_File_Clip, Control::M_File_Csv, Control::M_File_Text,
                    Control::M_Option, Control::M_Help})
    EXPECT_TRUE(host.IsEnabled(c)) << ControlName(c);
  EXPECT_FALSE(host.IsEnabled(Control::CancelBitBtn));
  for (const std::string& a : host.Activities()) EXPECT_NE(a, "[出力完了]");
  // The running text must not stay behind after a failure, and the completion text must not have
  // appeared at any point.
  EXPECT_EQ(host.activity, "");
}

// The result keeps the slash itself: in "/a/b/list.csv" the last one is at index 4, so the first
// five characters "/a/b/" remain. A path without a slash gives an empty folder, and a path ending
// in one comes back whole.
TEST(FolderOfFileTest, KeepsEverythingUpToTheLastSlash) {
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {"/a/b/list.csv", "/a/b/"}, {"/list.csv", "/"},   {"list.csv", ""},
      {"/a/b/", "/a/b/"},         {"a/b", "a/"},        {"", ""},
      {"/データ/表.csv", "/データ/"},  // multi-byte UTF-8 never holds a "/" byte
  };
  for (const Case& c : cases) EXPECT_EQ(FolderOfFile(c.path), c.folder) << c.path;
}

}  // namespace
}  // namespace kova::ui::testing
