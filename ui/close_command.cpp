/*
 * Turns the outcome of the closing save into a yes or no; exceptions outside std::exception pass
 * through to the caller.
 */
#include "ui/close_command.h"

namespace kova::ui {

bool SaveAtClose(const std::function<void()>& save,
                 const std::function<void(const std::exception&)>& show_error,
                 ExportDialogs& dialogs) {
  try {
    save();
    return true;
  } catch (const std::exception& e) {
    show_error(e);
    return dialogs.AskQuitWithoutSaving(kQuitWithoutSavingQuestion);
  }
}

}  // namespace kova::ui
