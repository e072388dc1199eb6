#pragma once
// What the export, clipboard and heading commands ask of the main window: the rows in the list's
// order, the settings values and their save, the heading switch, the column captions, the enabled
// states and the activity text. The window implements it; tests record what is asked.

#include <string_view>
#include <vector>

#include "core/result_row.h"
#include "settings/settings_values.h"
#include "ui/window_ops.h"

namespace kova::ui {

class ExportHost {
 public:
  // The result rows in the list's current order, first row first.
  virtual const std::vector<ResultRow>& ListRows() const = 0;

  // The values held for the whole run (SaveFolder and Head among them), and Save_Ini on them.
  // Saving throws SettingsWriteError, which ends the running command.
  virtual Settings& Values() = 0;
  virtual void SaveSettings() = 0;

  // The check mark of M_Option_Check: whether the exports begin with the heading line.
  virtual bool HeadingChecked() const = 0;

  virtual void SetColumnCaption(int column, std::string_view caption) = 0;
  virtual void SetEnabled(Control c, bool on) = 0;

  // Sets panel 2 of the status bar and repaints the bar before returning: the exports keep the
  // thread, so the bar would not repaint by itself.
  virtual void ShowActivity(std::string_view text) = 0;

 protected:
  ~ExportHost() = default;
};

}  // namespace kova::ui
