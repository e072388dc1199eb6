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

// How often the heading of `section` (UTF-8) stands in `file`, in UTF-8 or in Shift-JIS.
int Headings(const std::string& file, const std::string& utf8, const std::string& sjis) {
  int n = 0;
  for (const std::string& heading : {"[" + utf8 + "]", "[" + sjis + "]"})
    for (size_t at = file.find(heading); at != std::string::npos; at = file.find(heading, at + 1))
      ++n;
  return n;
}

TEST_F(ShiftJisFileTest, ASaveRewritesItsOwnLinesAndKeepsTheBytesOfEveryOther) {
  Settings loaded;
  Load_Ini(loaded, ini);
  Save_Ini(loaded, ini);
  const std::string file = ReadBytes(ini);
  // The headings and the foreign section as they were; the keys written in UTF-8.
  EXPECT_EQ(file.substr(0, 8), "[" + kSjisSettei + "]\r\n") << testing::Escaped(file);
  EXPECT_NE(file.find("\r\nSave Folder=" + tmp.path() + "/フォルダ\r\n"), std::string::npos)
      << testing::Escaped(file);
  EXPECT_NE(file.find("\r\n[" + kSjisZoon + "]\r\nKey=" + kSjisHyou + "\r\n"), std::string::npos)
      << testing::Escaped(file);
  EXPECT_EQ(Headings(file, "設定", kSjisSettei), 1);
  EXPECT_EQ(Headings(file, "検索", kSjisKensaku), 1);
  EXPECT_EQ(Headings(file, "見出し", kSjisMidashi), 1);
  Settings again;
  Load_Ini(again, ini);
  EXPECT_EQ(again.SaveFolder, loaded.SaveFolder);
  EXPECT_EQ(again.FindFolder, loaded.FindFolder);
  EXPECT_EQ(again.List, loaded.List);
  EXPECT_EQ(again.Head, loaded.Head);
  EXPECT_EQ(IniStore(ini).Read("ゾーン", "Key", "default"), "表");
  Save_Ini(again, ini);
  EXPECT_EQ(testing::Escaped(ReadBytes(ini)), testing::Escaped(file)) << "a second save changes nothing";
}

TEST(IniEncodingTest, AUtf8LineInAShiftJisFileKeepsItsValueThroughASave) {
  TempFolder tmp;
  const std::string ini = tmp / "KOVA.INI";
  // The UTF-8 bytes of 日本 (E6 97 A5 E6 9C AC) are Shift-JIS pairs too; the line is UTF-8.
  WriteBytes(ini, "[" + kSjisSettei + "]\r\nFind Folder=" + tmp.path() + "\r\n" +
                      "[" + kSjisMidashi + "]\r\nHead0=" + kSjisPasumei + "\r\n" +
                      "[S]\r\nk=日本\r\n");
  Settings s;
  Load_Ini(s, ini);
  EXPECT_EQ(s.Head[0], "パス名");
  Save_Ini(s, ini);
  EXPECT_NE(ReadBytes(ini).find("\r\n[S]\r\nk=日本\r\n"), std::string::npos)
      << testing::Escaped(ReadBytes(ini));
  EXPECT_EQ(IniStore(ini).Read("S", "k", ""), "日本");
}

TEST(IniEncodingTest, AShiftJisFileWithAStrayByteKeepsItsHistoryOverSaves) {
  TempFolder tmp;
  const std::string ini = tmp / "KOVA.INI";
  // A remembered folder, gone since, whose name holds a byte 0x80 that no encoding reads: the
  // file is neither UTF-8 nor Shift-JIS as a whole. Once a save has replaced that line, the
  // rest, with the UTF-8 heading [検索] added (whose bytes are Shift-JIS pairs too), has the
  // shape of Shift-JIS throughout; each line must still read as it was written.
  WriteBytes(ini, "[" + kSjisSettei + "]\r\nFind Folder=" + tmp.path() + "/" + kSjisFolder +
                      "\x80\r\n[" + kSjisMidashi + "]\r\nHead0=Path\r\nHead1=Name\r\n"
                      "Head2=Size\r\nHead3=Attr\r\nHead4=Date\r\nHead5=Time\r\n");
  Settings s;
  Load_Ini(s, ini);
  EXPECT_EQ(s.FindFolder, s.StartDir);
  EXPECT_EQ(s.Head[0], "Path");
  s.List[0] = "txt";
  Save_Ini(s, ini);
  Settings again;
  Load_Ini(again, ini);
  EXPECT_EQ(again.List[0], "txt");
  again.List[1] = "csv";
  Save_Ini(again, ini);
  const std::string file = ReadBytes(ini);
  EXPECT_EQ(Headings(file, "検索", kSjisKensaku), 1) << testing::Escaped(file);
  EXPECT_EQ(file.find("[讀懃ｴ｢]"), std::string::npos) << testing::Escaped(file);
  EXPECT_EQ(Headings(file, "設定", kSjisSettei), 1) << testing::Escaped(file);
  EXPECT_EQ(Headings(file, "見出し", kSjisMidashi), 1) << testing::Escaped(file);
  Settings third;
  Load_Ini(third, ini);
  EXPECT_EQ(third.List[0], "txt");
  EXPECT_EQ(third.List[1], "csv");
  EXPECT_EQ(third.Head, again.Head);
  Save_Ini(third, ini);
  EXPECT_EQ(testing::Escaped(ReadBytes(ini)), testing::Escaped(file));
}

// A value read as bytes (no encoding reads its line) is saved back as those bytes.
TEST(IniEncodingTest, AValueOfNoEncodingReadsBackAsItsBytesAfterASave) {
  TempFolder tmp;
  const std::string ini = tmp / "KOVA.INI";
  const std::string odd_folder = tmp.path() + "/" + kSjisFolder + "\x80";
  std::filesystem::create_directory(odd_folder);
  WriteBytes(ini, "[" + kSjisSettei + "]\r\nFind Folder=" + odd_folder + "\r\n");
  Settings s;
  Load_Ini(s, ini);
  EXPECT_EQ(s.FindFolder, odd_folder);
  Save_Ini(s, ini);
  Settings again;
  Load_Ini(again, ini);
  EXPECT_EQ(again.FindFolder, odd_folder);
}

// A heading or key of Shift-JIS and one of UTF-8 with the same name are one section or key.
TEST(IniEncodingTest, NamesOfEitherEncodingAreTheSameName) {
  TempFolder tmp;
  const std::string ini = tmp / "KOVA.INI";
  const std::string sjis_key = "\x83\x4C\x81\x5B";  // キー
  WriteBytes(ini, "[" + kSjisKensaku + "]\n" + sjis_key + "=" + kSjisHyou + "\n; \xED\x40\n");
  IniStore store(ini);
  EXPECT_EQ(store.Read("検索", "キー", ""), "表");
  store.Write("検索", "キー", "新");
  store.Write("検索", "List0", "txt");
  EXPECT_EQ(testing::Escaped(ReadBytes(ini)),
            testing::Escaped("[" + kSjisKensaku + "]\nキー=新\nList0=txt\n; \xED\x40\n"));
  EXPECT_EQ(store.Read("検索", "キー", ""), "新");
  EXPECT_EQ(store.Read("検索", "List0", ""), "txt");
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
