#pragma once
// The boxes of the main window that wait for the user: the drive check's not-ready box, the
// application error box and the list of folders a search could not read. The window asks them through this interface so that tests can answer
// them without a person; QtWindowDialogs is the real thing.

#include <string>
#include <vector>

#include "core/folder_source.h"

namespace kova::ui {

enum class NotReadyAnswer { Cancel, Retry };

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
};

}  // namespace kova::ui
