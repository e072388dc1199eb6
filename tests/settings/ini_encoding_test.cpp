// The encodings of the settings file: UTF-8 as written, a byte-order mark, and the Shift-JIS file
// that Japanese Windows desktops wrote.

#include <gtest/gtest.h>

#include "core/text_encoding.h"
#include "platform/paths.h"
#include "settings/ini_store.h"
#include "settings/settings_values.h"
#include "settings_test_files.h"

namespace kova {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Shift-JIS bytes of the texts the fixture uses.
const std::string kSjisSettei = "\x90\xDD\x92\xE8";                   // 設定
const std::string kSjisKensaku = "\x8C\x9F\x8D\xF5";                  // 検索
const std::string kSjisMidashi = "\x8C\xA9\x8F\x6F\x82\xB5";          // 見出し
const std::string kSjisFolder = "\x83\x74\x83\x48\x83\x8B\x83\x5F";   // フォルダ
const std::string kSjisHyou = "\x95\x5C";                             // 表, second byte "\"
const std::string kSjisSofuto = "\x83\x5C\x83\x74\x83\x67";           // ソフト
const std::string kSjisPasumei = "\x83\x70\x83\x58\x96\xBC";          // パス名
const std::string kSjisFairumei = "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC";  // ファイル名
const std::string kSjisZoon = "\x83\x5D\x81\x5B\x83\x93";             // ゾーン, bytes "]" and "["

class ShiftJisFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(tmp / "フォルダ");
    // As Japanese Windows desktops wrote it: CR LF line ends, Shift-JIS bytes, no quoting.
    WriteBytes(ini,
               "[" + kSjisSettei + "]\r\n"
               "Save Folder=" + tmp.path() + "/" + kSjisFolder + "\r\n"
               "Find Folder=" + tmp.path() + "\r\n"
               "[" + kSjisKensaku + "]\r\n"
               "List0=txt\r\n"
               "List1=" + kSjisHyou + "\r\n"
               "List2=" + kSjisSofuto + "\r\n"
               "List3=\r\n"
               "[" + kSjisMidashi + "]\r\n"
               "Head0=" + kSjisPasumei + "\r\n"
               "Head1=" + kSjisFairumei + "\\\r\n"
               "Head2=\r\n"
               "Head3=" + kSjisZoon + "\r\n"
               "[" + kSjisZoon + "]\r\n"
               "Key=" + kSjisHyou + "\r\n");
  }

  TempFolder tmp;
  std::string ini = tmp / "KOVA.INI";
};

TEST_F(ShiftJisFileTest, IsReadAsShiftJis) {
  Settings s;
  Load_Ini(s, ini);
  EXPECT_EQ(s.SaveFolder, tmp / "フォルダ");
  EXPECT_EQ(s.FindFolder, tmp.path());
  EXPECT_EQ(s.List[0], "txt");
  EXPECT_EQ(s.List[1], "表");
  EXPECT_EQ(s.List[2], "ソフト");
  EXPECT_EQ(s.List[3], "");
  EXPECT_EQ(s.Head[0], "パス名");
  EXPECT_EQ(s.Head[1], "ファイル名\\");
  EXPECT_EQ(s.Head[2], "");
  EXPECT_EQ(s.Head[3], "ゾーン");
  EXPECT_EQ(s.Head[4], "更新日");  // missing: the default
  // A section name whose second bytes are "]" and "[" is found whole.
  EXPECT_EQ(IniStore(ini).Read("ゾーン", "Key", "default"), "表");
}

TEST_F(ShiftJisFileTest, IsSavedBackAsUtf8WithEveryValueAndForeignLineIntact) {
  Settings loaded;
  Load_Ini(loaded, ini);
  Save_Ini(loaded, ini);
  const std::string file = ReadBytes(ini);
  EXPECT_TRUE(IsValidUtf8(file));
  EXPECT_EQ(file.substr(0, 10), "[設定]\r\n");  // converted, CR LF kept
  EXPECT_NE(file.find("\r\n[ゾーン]\r\nKey=表\r\n"), std::string::npos) << file;
  Settings again;
  Load_Ini(again, ini);
  EXPECT_EQ(again.SaveFolder, loaded.SaveFolder);
  EXPECT_EQ(again.FindFolder, loaded.FindFolder);
  EXPECT_EQ(again.List, loaded.List);
  EXPECT_EQ(again.Head, loaded.Head);
}

TEST(IniEncodingTest, AByteOrderMarkIsSkippedAndKept) {
  TempFolder tmp;
  const std::string ini = tmp / "KOVA.INI";
  WriteBytes(ini, "\xEF\xBB\xBF[見出し]\nHead0=パス\n");
  IniStore store(ini);
  EXPECT_EQ(store.Read("見出し", "Head0", ""), "パス");
  store.Write("見出し", "Head1", "名");
  EXPECT_EQ(ReadBytes(ini), "\xEF\xBB\xBF[見出し]\nHead0=パス\nHead1=名\n");
}

TEST(IniEncodingTest, AFileOfValidUtf8IsNeverTakenForShiftJis) {
  TempFolder tmp;
  const std::string ini = tmp / "KOVA.INI";
  // Half-width katakana pairs in Shift-JIS look like this too; valid UTF-8 wins.
  WriteBytes(ini, "[見出し]\nHead0=\xC3\xB7\n");
  EXPECT_EQ(IniStore(ini).Read("見出し", "Head0", ""), "÷");
}

TEST(IniEncodingTest, ASavedMixOfShiftJisAndUtf8ReadsBackAsSaved) {
  TempFolder tmp;
  const std::string ini = tmp / "KOVA.INI";
  // An old Shift-JIS line whose pair (ED 40) does not convert back to the same bytes: the file
  // stays as it is and the saved values join it in UTF-8, whose bytes here happen to have the
  // shape of Shift-JIS too. The values saved must be the values read.
  const std::string legacy = "; \xED\x40\n";
  WriteBytes(ini, legacy);
  IniStore store(ini);
  store.Write("見出し", "Head0", "パス");
  ASSERT_EQ(ReadBytes(ini), legacy + "\n[見出し]\nHead0=パス\n");
  EXPECT_EQ(store.Read("見出し", "Head0", ""), "パス");
  Settings s;
  Load_Ini(s, ini);
  EXPECT_EQ(s.Head[0], "パス");
}

TEST(IniEncodingTest, ANewFileIsUtf8WithoutAByteOrderMark) {
  TempFolder tmp;
  const std::string ini = tmp / "KOVA.INI";
  IniStore(ini).Write("見出し", "Head0", "パス名");
  EXPECT_EQ(ReadBytes(ini), "[見出し]\nHead0=パス名\n");
}

}  // namespace
}  // namespace kova
