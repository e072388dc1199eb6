// The save at the window's close: a save that works closes at once; one that fails shows the
// error and then lets the user choose to quit without saving.

#include <gtest/gtest.h>

#include "scripted_dialogs.h"
#include "settings/ini_store.h"
#include "ui/close_command.h"

namespace kova::ui::testing {
namespace {

TEST(CloseCommandTest, SaveThatWorksClosesWithoutAQuestion) {
  ScriptedDialogs dialogs;
  int saves = 0;
  std::vector<std::string> errors;
  EXPECT_TRUE(SaveAtClose([&] { ++saves; },
                          [&](const std::exception& e) { errors.push_back(e.what()); }, dialogs));
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(dialogs.quit_questions.empty());
}

TEST(CloseCommandTest, FailedSaveShowsTheErrorThenAsksWhetherToQuit) {
  for (bool quit : {true, false}) {
    SCOPED_TRACE(quit);
    ScriptedDialogs dialogs;
    dialogs.quit_answer = quit;
    std::vector<std::string> events;
    const bool closes = SaveAtClose([] { throw SettingsWriteError("KOVA.INI"); },
                                    [&](const std::exception& e) {
                                      events.push_back(std::string("error ") + e.what());
                                      EXPECT_TRUE(dialogs.quit_questions.empty())
                                          << "the error comes first";
                                    },
                                    dialogs);
    EXPECT_EQ(closes, quit);
    EXPECT_EQ(events, std::vector<std::string>{"error KOVA.INI に書き込めません"});
    EXPECT_EQ(dialogs.quit_questions,
              std::vector<std::string>{"設定を保存できませんでした。保存せずに終了しますか？"});
  }
}

}  // namespace
}  // namespace kova::ui::testing
