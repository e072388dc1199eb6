#pragma once
// Folders the last search could not read, told after the search without touching the status
// panels: a notice under the result list says how many, and its button opens a box that names
// each one with the system's reason, in lines that can be selected and copied.

#include <QFrame>
#include <QLabel>

#include <memory>
#include <string>
#include <vector>

#include "core/folder_source.h"

class QDialog;
class QGridLayout;
class QPushButton;

namespace kova::ui {

// "PATH: reason", the reason as the system words it for the folder's error number.
std::string SkippedFolderLine(const SkippedFolder& folder);
// One line per folder, each ending in a line feed.
std::string SkippedFoldersText(const std::vector<SkippedFolder>& folders);
// The notice's text for `count` folders.
std::string SkippedNoticeText(size_t count);

// A one-line label that shows as much of its text as fits, ending in "…" where it is cut, and
// then the whole text in its tooltip. It asks for no width of its own: a narrow pane cuts the
// text instead of letting it run under the widgets beside it.
class ElidedLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  void SetFullText(const QString& text);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();
  QString full_;
};

// The strip under the result list; hidden while there is nothing to tell. Where the pane is too
// narrow for the text and the button on one line, the button goes on a line of its own under the
// text, which is cut with "…" if it still does not fit.
class SkippedNotice final : public QFrame {
  Q_OBJECT

 public:
  explicit SkippedNotice(QWidget* parent = nullptr);

  // Shows the notice for `folders`, or hides it when there are none.
  void Show(const std::vector<SkippedFolder>& folders);
  void Clear() { Show({}); }
  const std::vector<SkippedFolder>& Folders() const { return folders_; }

  ElidedLabel* Text() const { return text_; }
  QPushButton* Button() const { return button_; }
  bool ButtonOnALineOfItsOwn() const { return stacked_; }

 signals:
  // The user asked to see which folders they are.
  void ListRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange(bool stacked);

  std::vector<SkippedFolder> folders_;
  QLabel* icon_;
  ElidedLabel* text_;
  QPushButton* button_;
  QGridLayout* grid_;
  bool stacked_ = false;
};

// The box naming the folders. Its list is named "SkippedList", its buttons "CopyButton" (puts the
// lines on the clipboard) and "CloseButton" (the default; Escape and the close box close too).
std::unique_ptr<QDialog> MakeSkippedFoldersBox(QWidget* parent,
                                               const std::vector<SkippedFolder>& folders);

}  // namespace kova::ui
