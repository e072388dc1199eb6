#pragma once
// The program's help viewer. The Help menu hands it a help file name ("KOVA.HLP"); it shows the
// shipped HTML page of the same base name (KOVA.html) in a window of its own, and says so in that
// window when no such page can be read.

#include <QPointer>

#include <optional>
#include <string>
#include <vector>

class QTextBrowser;
class QWidget;

namespace kova::ui {

// The folders searched for help pages, relative to the program file's folder `program_folder`:
// "help" beside it (the build tree) and the program's data folder as installed, seen from the
// program's folder ("../share/kova" with the usual install folders).
std::vector<std::string> HelpFoldersFor(const std::string& program_folder);
// The same for the running program.
std::vector<std::string> DefaultHelpFolders();

class HelpViewer {
 public:
  explicit HelpViewer(std::vector<std::string> folders = DefaultHelpFolders());
  ~HelpViewer();
  HelpViewer(const HelpViewer&) = delete;
  HelpViewer& operator=(const HelpViewer&) = delete;

  // The page for `help_file`: the first folder holding a file named like it with the extension
  // .html or .htm instead of its own (letter case ignored). Empty when there is none.
  std::optional<std::string> FindPage(const std::string& help_file) const;

  // Shows the contents page of `help_file`, opening the viewer's window (owned by `owner`, which
  // may be null) or raising it. Returns nothing: like the desktop's viewer, it tells the user
  // itself when the page is missing.
  void ShowContents(const std::string& help_file, QWidget* owner);

  // The viewer's window and its page view; null before the first ShowContents.
  QWidget* Window() const;
  QTextBrowser* Browser() const;

 private:
  void EnsureWindow(QWidget* owner);

  std::vector<std::string> folders_;
  QPointer<QWidget> window_;
  QPointer<QTextBrowser> browser_;
};

}  // namespace kova::ui
