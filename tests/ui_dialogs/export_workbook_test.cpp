// The window's workbook export: the list as cells, written only once complete, and what the
// user is told.

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "fake_export_host.h"
#include "scripted_dialogs.h"
#include "temp_folder.h"
#include "tests/export/zip_reader.h"
#include "ui/export_commands.h"

namespace kova::ui::testing {
namespace {

constexpr size_t kWorkbookType = 3;  // of the CSV command's file types
const LocalStamp kStamp{2024, 1, 2, 3, 4, 5};

class ExportWorkbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.values.SaveFolder = temp.path() + "/";
    host.values.FindFolder = "/data";
    host.rows.Append("/data/a", "=1+1", 12, 0, kStamp);
    host.rows.Append("/data/a", "0012", 0, kAttrReadOnly, kStamp);
  }

  TempFolder temp;
  FakeExportHost host;
  ScriptedDialogs dialogs;
  ExportCommands commands{host, dialogs};
};

TEST_F(ExportWorkbookTest, WritesTheListAsAWorkbook) {
  host.heading = true;
  dialogs.Choose(temp.File("list.xlsx"), kWorkbookType);
  commands.CsvBitBtnClick();
  const auto parts = kova::test::ZipParts(ReadBytes(temp.File("list.xlsx")));
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<t>パス名</t>"), std::string::npos);
  EXPECT_NE(sheet.find("<c r=\"B2\" t=\"inlineStr\"><is><t>=1+1</t></is></c>"), std::string::npos);
  EXPECT_NE(sheet.find("<c r=\"B3\" t=\"inlineStr\"><is><t>0012</t></is></c>"), std::string::npos);
  EXPECT_NE(sheet.find("<autoFilter ref=\"A1:F3\"/>"), std::string::npos);
  const std::string& core = parts.at("docProps/core.xml");
  EXPECT_NE(core.find("<dc:title>/data</dc:title>"), std::string::npos);
  EXPECT_NE(core.find("ザンテル"), std::string::npos);
  EXPECT_EQ(host.activity, "出力完了");
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ExportWorkbookTest, ChangedNamesAreCountedInAMessage) {
  host.rows.Append("/data/a", std::string("bad\xff", 4), 1, 0, kStamp);
  host.rows.Append("/data/a", "c\x01trl", 1, 0, kStamp);
  dialogs.Choose(temp.File("list.xlsx"), kWorkbookType);
  commands.CsvBitBtnClick();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], WorkbookChangeNotice(2));
  EXPECT_EQ(dialogs.messages[0].rfind("2 行に", 0), 0u);
}

// A half-made workbook opens nowhere: the chosen file keeps its old content until the new one
// is complete, where the line types are written as they go.
TEST_F(ExportWorkbookTest, AFailedWorkbookLeavesTheOldFileAsItWas) {
  const std::string name = temp.File("old.xlsx");
  WriteBytes(name, "the old list");
  dialogs.Choose(name, kWorkbookType);
  dialogs.overwrite_answer = true;
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir != nullptr ? old_tmpdir : "";
  setenv("TMPDIR", temp.File("gone").c_str(), 1);  // no folder for the temporary files
  EXPECT_THROW(commands.CsvBitBtnClick(), std::runtime_error);
  if (old_tmpdir != nullptr) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(ReadBytes(name), "the old list");
  EXPECT_TRUE(host.IsEnabled(Control::CsvBitBtn));
  EXPECT_NE(host.activity, "出力完了");
}

}  // namespace
}  // namespace kova::ui::testing
