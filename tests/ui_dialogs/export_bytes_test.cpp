// The exact bytes of an export of one small list in each of the five file types of the save
// dialog, and the notice after a Shift-JIS export that could not hold every character.

#include <gtest/gtest.h>

#include "fake_export_host.h"
#include "scripted_dialogs.h"
#include "temp_folder.h"
#include "ui/export_commands.h"

namespace kova::ui::testing {
namespace {

class ExportBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.heading = true;
    host.values.Head = {"日本", "N", "S", "A", "D", "T"};
    host.rows.Append("/d/日本", "表.txt", 1234567, kAttrReadOnly | kAttrHidden,
                     LocalStamp{1999, 12, 31, 23, 59, 58});
    host.rows.Append("/d", "a,b", 0, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
  }

  std::string Export(void (ExportCommands::*command)(), size_t type_index) {
    const std::string name = temp.File("out");
    std::filesystem::remove(name);
    dialogs.Choose(name, type_index);
    (commands.*command)();
    return ReadBytes(name);
  }

  TempFolder temp;
  FakeExportHost host;
  ScriptedDialogs dialogs;
  ExportCommands commands{host, dialogs};
};

// 日 93 FA, 本 96 7B, 表 95 5C (its second byte is the one of "\").
#define SJIS_NIHON "\x93\xFA\x96\x7B"
#define SJIS_HYO "\x95\x5C"
#define BOM "\xEF\xBB\xBF"

TEST_F(ExportBytesTest, EachFileTypeGivesItsBytes) {
  struct Case {
    const char* type;
    void (ExportCommands::*command)();
    size_t type_index;
    std::string bytes;
  };
  const Case cases[] = {
      {"CSVﾌｧｲﾙ (*.CSV)", &ExportCommands::CsvBitBtnClick, 0,
       SJIS_NIHON ",N,S,A,D,T\r\n"
       "/d/" SJIS_NIHON "," SJIS_HYO ".txt,1234567,RH,1999/12/31,23:59:58\r\n"
       "/d,a,b,0,,2026/01/02,03:04:05\r\n"},
      {"CSVﾌｧｲﾙ UTF-8 (*.CSV)", &ExportCommands::CsvBitBtnClick, 1,
       BOM "日本,N,S,A,D,T\r\n"
       "/d/日本,表.txt,1234567,RH,1999/12/31,23:59:58\r\n"
       "/d,a,b,0,,2026/01/02,03:04:05\r\n"},
      {"CSVﾌｧｲﾙ 表計算用 UTF-8 (*.CSV)", &ExportCommands::CsvBitBtnClick, 2,
       BOM "日本,N,S,A,D,T\r\n"
       "/d/日本,表.txt,1234567,RH,1999/12/31,23:59:58\r\n"
       "/d,\"a,b\",0,,2026/01/02,03:04:05\r\n"},
      {"ﾃｷｽﾄﾌｧｲﾙ (*.TXT)", &ExportCommands::TextBitBtnClick, 0,
       SJIS_NIHON "\tN\tS\tA\tD\tT\r\n"
       "/d/" SJIS_NIHON "\t" SJIS_HYO ".txt\t1234567\tRH\t1999/12/31\t23:59:58\r\n"
       "/d\ta,b\t0\t\t2026/01/02\t03:04:05\r\n"},
      {"ﾃｷｽﾄﾌｧｲﾙ UTF-8 (*.TXT)", &ExportCommands::TextBitBtnClick, 1,
       BOM "日本\tN\tS\tA\tD\tT\r\n"
       "/d/日本\t表.txt\t1234567\tRH\t1999/12/31\t23:59:58\r\n"
       "/d\ta,b\t0\t\t2026/01/02\t03:04:05\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    dialogs.save_requests.clear();
    EXPECT_EQ(Export(c.command, c.type_index), c.bytes);
    ASSERT_EQ(dialogs.save_requests.size(), 1u);
    EXPECT_EQ(dialogs.save_requests[0].types.at(c.type_index).description, c.type);
    EXPECT_TRUE(dialogs.messages.empty()) << "every character fits";
  }
}

TEST_F(ExportBytesTest, SpreadsheetTypeQuotesAndGuardsWhatTheOthersWriteAsItIs) {
  host.values.Head = {"パス名", "=名前", "サイズ", "属性", "更新日", "更新時間"};
  host.rows.Clear();
  host.rows.Append("/d", "=1+1", 1, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
  host.rows.Append("/d", "x\ny \"z\"", 2, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
  host.rows.Append("/d", "😀", 3, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
  EXPECT_EQ(Export(&ExportCommands::CsvBitBtnClick, 2),
            BOM "パス名,'=名前,サイズ,属性,更新日,更新時間\r\n"
                "/d,'=1+1,1,,2026/01/02,03:04:05\r\n"
                "/d,\"x\ny \"\"z\"\"\",2,,2026/01/02,03:04:05\r\n"
                "/d,😀,3,,2026/01/02,03:04:05\r\n");
  EXPECT_TRUE(dialogs.messages.empty()) << "UTF-8 keeps the emoji: no notice";
  EXPECT_EQ(host.activity, "出力完了");
  // The UTF-8 type of the same command writes the same rows unquoted, the LF a separator.
  const std::string plain = Export(&ExportCommands::CsvBitBtnClick, 1);
  EXPECT_NE(plain.find("\r\n/d,=1+1,1,,2026/01/02,03:04:05\r\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("\r\n/d,x,y \"z\",2,,2026/01/0203:04:05\r\n"), std::string::npos) << plain;
}

TEST_F(ExportBytesTest, ShiftJisTypesSayHowManyLinesGotAQuestionMark) {
  // 😀 has no Shift-JIS form; neither have bytes that are not UTF-8 (a name on Linux may hold
  // any). The heading line counts like a row.
  host.values.Head[5] = "時😀";
  host.rows.Append("/d", "smile😀.txt", 1, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
  host.rows.Append("/d", "raw\xFF.txt", 1, 0, LocalStamp{2026, 1, 2, 3, 4, 5});

  const std::string sjis = Export(&ExportCommands::CsvBitBtnClick, 0);
  EXPECT_NE(sjis.find("smile?.txt"), std::string::npos);
  EXPECT_NE(sjis.find("raw?.txt"), std::string::npos);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], SubstitutionNotice(3));
  EXPECT_NE(dialogs.messages[0].find("3 行"), std::string::npos);
  EXPECT_NE(dialogs.messages[0].find("UTF-8"), std::string::npos);
  EXPECT_EQ(host.activity, "出力完了");  // the notice comes after the finished export

  dialogs.messages.clear();
  const std::string utf8 = Export(&ExportCommands::TextBitBtnClick, 1);
  EXPECT_NE(utf8.find("smile😀.txt"), std::string::npos);
  EXPECT_NE(utf8.find("raw\xFF.txt"), std::string::npos);  // the bytes as the name has them
  EXPECT_TRUE(dialogs.messages.empty());
}

// The spreadsheet type promises UTF-8 by its mark: bytes that are not UTF-8 become U+FFFD there,
// counted as the Shift-JIS types count "?"; the plain UTF-8 types keep them without a notice.
TEST_F(ExportBytesTest, SpreadsheetTypeSaysHowManyLinesGotAReplacementCharacter) {
  host.values.Head[5] = "時\xFF";
  host.rows.Clear();
  host.rows.Append("/d", "raw\xFF.txt", 1, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
  host.rows.Append("/d", "cut\xE6\x97", 1, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
  host.rows.Append("/d", "fine.txt", 1, 0, LocalStamp{2026, 1, 2, 3, 4, 5});

  const std::string sheet = Export(&ExportCommands::CsvBitBtnClick, 2);
  EXPECT_NE(sheet.find("\r\n/d,raw\uFFFD.txt,1,"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("\r\n/d,cut\uFFFD,1,"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(",時\uFFFD\r\n"), std::string::npos) << sheet;
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], ReplacementNotice(3, false));
  EXPECT_NE(dialogs.messages[0].find("3 行"), std::string::npos);
  EXPECT_EQ(host.activity, "出力完了");

  for (int utf8_type : {1}) {
    dialogs.messages.clear();
    const std::string plain = Export(&ExportCommands::CsvBitBtnClick, utf8_type);
    EXPECT_NE(plain.find("\r\n/d,raw\xFF.txt,1,"), std::string::npos) << "the bytes kept";
    EXPECT_TRUE(dialogs.messages.empty());
  }
}

}  // namespace
}  // namespace kova::ui::testing
