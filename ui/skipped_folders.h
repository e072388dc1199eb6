#pragma once
// Folders the last search could not read, told after the search without touching the status
// panels: a notice under the result list says how many, and its button opens a box that names
// each one with the system's reason, in lines that can be selected and copied.

#include <QFrame>

#include <memory>
#include <string>
#include <vector>

#include "core/folder_source.h"

class QDialog;
class QLabel;
class QPushButton;

namespace kova::ui {

// "PATH: reason", the reason as the system words it for the folder's error number.
std::string SkippedFolderLine(const SkippedFolder& folder);
// One line per folder, each ending in a line feed.
std::string SkippedFoldersText(const std::vector<SkippedFolder>& folders);
// The notice's text for `count` folders.
std::string SkippedNoticeText(size_t count);

// The strip under the result list; hidden while there is nothing to tell.
class SkippedNotice final : public QFrame {
  Q_OBJECT

 public:
  explicit SkippedNotice(QWidget* parent = nullptr);

  // Shows the notice for `folders`, or hides it when there are none.
  void Show(const std::vector<SkippedFolder>& folders);
  void Clear() { Show({}); }
  const std::vector<SkippedFolder>& Folders() const { return folders_; }

  QLabel* Text() const { return text_; }
  QPushButton* Button() const { return button_; }

 signals:
  // The user asked to see which folders they are.
  void ListRequested();

 private:
  std::vector<SkippedFolder> folders_;
  QLabel* text_;
  QPushButton* button_;
};

// The box naming the folders. Its list is named "SkippedList", its buttons "CopyButton" (puts the
// lines on the clipboard) and "CloseButton" (the default; Escape and the close box close too).
std::unique_ptr<QDialog> MakeSkippedFoldersBox(QWidget* parent,
                                               const std::vector<SkippedFolder>& folders);

}  // namespace kova::ui
