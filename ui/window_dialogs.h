#pragma once
// The boxes of the main window that wait for the user: the drive check's not-ready box, the
// application error box, the list of folders a search could not read and the offer to write a
// list too large to show. The window asks them through this interface so that tests can answer
// them without a person; QtWindowDialogs is the real thing.

#include <string>
#include <vector>

#include "core/folder_source.h"

namespace kova::ui {

enum class NotReadyAnswer { Cancel, Retry };
// Where a list too large to show is written: a CSV or a TAB text file, or nowhere.
enum class LargeListAnswer { Csv, Text, Neither };

class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;

  // The box for a volume that cannot be measured: caption "ｴﾗｰ", error icon, "ｷｬﾝｾﾙ" left,
  // "再試行(&R)" right and default; Escape and the close box answer Cancel.
  virtual NotReadyAnswer NotReadyBox(const std::string& message) = 0;

  // The application error box, for an error no command handles: `message` followed by ".",
  // caption "ザンテル", stop icon, one OK button.
  virtual void ApplicationErrorBox(const std::string& message) = 0;

  // The box naming the folders a search could not read, each with the system's reason, in lines
  // the user can copy; one button closes it.
  virtual void SkippedFoldersBox(const std::vector<SkippedFolder>& folders) = 0;

  // The box after a search whose list is too large to show within the window's memory:
  // `message` says so and offers to write the whole list; caption "ザンテル", information icon,
  // buttons "CSVﾌｧｲﾙ(&C)" (the default), "ﾃｷｽﾄﾌｧｲﾙ(&T)" and "出力しない(&N)"; Escape and the
  // close box answer Neither.
  virtual LargeListAnswer LargeListBox(const std::string& message) = 0;
};

}  // namespace kova::ui
