#pragma once
// The dialogs that wait for the user during the exports and at the close, and the clipboard, as
// one small interface: the window gives the real Qt dialogs, tests answer them from a script.

#include <optional>
#include <string>
#include <vector>

namespace kova::ui {

// One entry of a save dialog's "file type" list: the description the user reads and the pattern
// of the names it lists, e.g. "CSVﾌｧｲﾙ (*.CSV)" and "*.CSV".
struct FileType {
  std::string description;
  std::string pattern;
  // The name proposed while this type is selected and the user has typed none of their own;
  // empty: the request's file_name.
  std::string proposed_name = {};
};

struct SaveRequest {
  std::vector<FileType> types;  // the first is selected when the dialog opens
  std::string file_name;        // the proposed name
  std::string folder;           // where the dialog opens; an empty or missing folder is left to it
};

struct SaveAnswer {
  std::string path;      // the chosen full file name, as typed: no extension is added
  size_t type_index = 0;  // the file type selected when the user confirmed
};

class ExportDialogs {
 public:
  virtual ~ExportDialogs() = default;

  // The save-file dialog, run modally. It asks nothing itself about an existing file.
  // Empty when the user cancelled it.
  virtual std::optional<SaveAnswer> AskSaveFile(const SaveRequest& request) = 0;

  // The overwrite question: caption "ｴﾗｰ", the error icon, "はい(&Y)" (the default) and
  // "いいえ(&N)" (Escape). True for Yes; No and a closed box give false.
  virtual bool AskOverwrite(const std::string& text) = 0;

  // The plain message box: one OK button, no icon, the application's title as caption.
  virtual void ShowMessage(const std::string& text) = 0;

  // Asked after the settings could not be written at the window's close: true lets the window
  // close without saving.
  virtual bool AskQuitWithoutSaving(const std::string& text) = 0;

  // Replaces the clipboard's content with `text` (UTF-8 bytes, handed on as Unicode) and, when
  // `html` is not empty, beside it the same rows as an HTML document (text/html).
  virtual void SetClipboard(const std::string& text, const std::string& html) = 0;
};

}  // namespace kova::ui
