// The help viewer: where it finds the page for "KOVA.HLP" (the build tree, an installed tree),
// its own message when there is none, and a shipped page that explains every control, command
// and file of the program.

#include <gtest/gtest.h>

#include <QTextBrowser>
#include <QWidget>

#include <filesystem>

#include "temp_folder.h"
#include "tests/common/unprivileged.h"
#include "ui/help_viewer.h"

namespace kova::ui::testing {
namespace {

namespace fs = std::filesystem;

// Checks how a help file name is turned into an HTML page and what the viewer window then shows.
// FindPage takes the base name of the .HLP name and tries the viewer's folders in order;
// ShowContents displays the page found, or a message when it is missing or cannot be read.
// HelpFoldersFor supplies the folders for a program's location. The tests work on temporary
// folders, except for the last two, which read the shipped page and the build tree.
TEST(HelpViewerTest, FindsThePageOfTheSameBaseNameInTheFirstFolderThatHasIt) {
  TempFolder temp;
  fs::create_directories(temp.File("one"));
  fs::create_directories(temp.File("two"));
  WriteBytes(temp.File("two/KOVA.html"), "<p>two</p>");
  HelpViewer viewer({temp.File("one"), temp.File("two")});
  EXPECT_EQ(viewer.FindPage("KOVA.HLP"), temp.File("two/KOVA.html"));
  WriteBytes(temp.File("one/kova.htm"), "<p>one</p>");  // letter case and .htm count too
  // The order of the folders outranks an exact match of the name: one/kova.htm now wins over
  // two/KOVA.html. The same viewer finds a page made after its construction, so the search must
  // look at the disk on each call.
  EXPECT_EQ(viewer.FindPage("KOVA.HLP"), temp.File("one/kova.htm"));
  EXPECT_EQ(viewer.FindPage("OTHER.HLP"), std::nullopt);
}

TEST(HelpViewerTest, ShowsThePageInAWindowOfTheProgram) {
  TempFolder temp;
  WriteBytes(temp.File("KOVA.html"), "<html><body><h1>目次</h1><p>本文</p></body></html>");
  HelpViewer viewer({temp.path()});
  viewer.ShowContents("KOVA.HLP", nullptr);
  ASSERT_NE(viewer.Window(), nullptr);
  EXPECT_TRUE(viewer.Window()->isVisible());
  EXPECT_EQ(viewer.Browser()->source().toLocalFile().toStdString(), temp.File("KOVA.html"));
  EXPECT_TRUE(viewer.Browser()->toPlainText().contains(QStringLiteral("本文")));
  // Kept to compare addresses: a second call has to reuse the window, not open another beside it.
  QWidget* first = viewer.Window();
  viewer.ShowContents("KOVA.HLP", nullptr);
  EXPECT_EQ(viewer.Window(), first) << "one viewer window, raised again";
}

// A missing page is no error for the caller: the browser still opens, and its text names the
// requested file and the folder searched.
TEST(HelpViewerTest, MissingPageGetsTheViewersOwnMessage) {
  TempFolder temp;
  HelpViewer viewer({temp.path()});
  viewer.ShowContents("KOVA.HLP", nullptr);
  ASSERT_NE(viewer.Browser(), nullptr);
  const QString text = viewer.Browser()->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("KOVA.HLP"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("見つかりません")));
  EXPECT_TRUE(text.contains(QString::fromStdString(temp.path()))) << "says where it looked";
}

TEST(HelpViewerTest, UnreadablePageGetsAMessageToo) {
  TempFolder temp;
  WriteBytes(temp.File("KOVA.html"), "<p>x</p>");
  // Root can read a file whatever its mode bits say, so the check would fail for a test run as
  // root unless it drops those rights first.
  kova::test::RunUnprivileged([&] {
    // Only reading the page is refused. The folder can still be listed, so the page is found and
    // the viewer must report a different problem from a missing one.
    fs::permissions(temp.File("KOVA.html"), fs::perms::none);
    HelpViewer viewer({temp.path()});
    viewer.ShowContents("KOVA.HLP", nullptr);
    EXPECT_TRUE(viewer.Browser()->toPlainText().contains(QStringLiteral("読み込めません")));
  }, {temp.path()});
}

TEST(HelpViewerTest, FoldersBesideTheProgramAndInAnInstalledTree) {
  TempFolder temp;
  // Only the path is used: usr/bin is never created here. The installed folder is reached by going
  // up one level, from usr/bin to usr/share/kova.
  const auto folders = HelpFoldersFor(temp.File("usr/bin"));
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], temp.File("usr/bin/help"));
  EXPECT_EQ(folders[1], temp.File("usr/share/kova"));

  fs::create_directories(temp.File("usr/share/kova"));
  fs::copy_file(KOVA_SHIPPED_HELP_PAGE, temp.File("usr/share/kova/KOVA.html"));
  // The first folder, usr/bin/help, does not exist, so the search has to pass over it and go on to
  // the second.
  EXPECT_EQ(HelpViewer(folders).FindPage("KOVA.HLP"), temp.File("usr/share/kova/KOVA.html"));
}

TEST(HelpViewerTest, BuildTreeHasThePageBesideTheProgram) {
  HelpViewer viewer(HelpFoldersFor(KOVA_PROGRAM_DIR));
  const auto page = viewer.FindPage("KOVA.HLP");
  ASSERT_TRUE(page.has_value());
  // Compared byte for byte, so an outdated copy beside the program fails as well as a damaged one.
  EXPECT_EQ(ReadBytes(*page), ReadBytes(KOVA_SHIPPED_HELP_PAGE));
}

// Searches the raw HTML source, so each text must stand there unbroken: one split by a tag does
// not count. When a label or message of the program changes, the page and this list have to
// follow.
TEST(HelpPageTest, ExplainsEveryControlCommandAndFile) {
  const std::string page = ReadBytes(KOVA_SHIPPED_HELP_PAGE);
  // Stops here on an empty page, which would otherwise report every text below as missing.
  ASSERT_FALSE(page.empty());
  const char* texts[] = {
      // tool panel hints and labels, and the keys of the two search buttons as their hints say
      "終了", "ﾄﾞﾗｲﾌﾞの選択", "検索開始 (F5)", "検索取消 (Esc)", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ", "CSVﾌｧｲﾙへ出力",
      "ﾃｷｽﾄﾌｧｲﾙへ出力", "拡張子検索", "拡張子でファイルを絞り込む", "ﾌｫﾙﾀﾞの選択", "フォルダ", "詳細",
      // columns and status bar
      "パス名", "ファイル名", "サイズ", "属性", "更新日", "更新時間", "ファイル数", "全容量",
      // menus
      "ﾌｧｲﾙ(F)", "閉じる(X)", "設定(O)", "見出しを付ける", "見出しの設定", "ﾍﾙﾌﾟ(H)", "目次(C)",
      "ﾊﾞｰｼﾞｮﾝ情報(A)",
      // dialogs and messages
      "設定", "取消", "標準", "に上書きしますか？", "I/O Error", "の準備ができていません",
      "KOVA.INI に書き込めません", "出力中", "出力完了", "コピー完了",
      "個のフォルダを読めませんでした", "一覧を表示", "一覧は表示していません",
      "個のファイルの一覧は大きすぎる", "一覧を一時ファイルに書き込めないため", "TMPDIR",
      // files and the command line
      "KOVA.INI", "Save Folder", "Find Folder", "List0", "Head0", "UTF-8", "Shift-JIS",
      "kova-cli",
  };
  for (const char* t : texts) EXPECT_NE(page.find(t), std::string::npos) << t;
}

}  // namespace
}  // namespace kova::ui::testing
