#pragma once
// The save at the window's close. A settings file that cannot be written must not keep the
// program from ending: after the error box the user may quit without saving.

#include <exception>
#include <functional>
#include <string>

#include "ui/export_dialogs.h"

namespace kova::ui {

inline constexpr const char* kQuitWithoutSavingQuestion =
    "設定を保存できませんでした。保存せずに終了しますか？";

// Runs `save`. When it throws, shows the error with `show_error` (the application error box) and
// asks whether to quit anyway. True: the window may close.
bool SaveAtClose(const std::function<void()>& save,
                 const std::function<void(const std::exception&)>& show_error,
                 ExportDialogs& dialogs);

}  // namespace kova::ui
