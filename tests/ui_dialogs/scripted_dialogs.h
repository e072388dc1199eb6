#pragma once
// ExportDialogs answered from a script: the save dialog's answer, the overwrite answer and the
// quit answer are set beforehand; what was asked and shown is recorded.

#include <optional>
#include <string>
#include <vector>

#include "ui/export_dialogs.h"

namespace kova::ui::testing {

class ScriptedDialogs : public ExportDialogs {
 public:
  std::optional<SaveAnswer> AskSaveFile(const SaveRequest& request) override {
    save_requests.push_back(request);
    return save_answer;
  }
  bool AskOverwrite(const std::string& text) override {
    overwrite_questions.push_back(text);
    return overwrite_answer;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskQuitWithoutSaving(const std::string& text) override {
    quit_questions.push_back(text);
    return quit_answer;
  }
  void SetClipboard(const std::string& text, const std::string& html) override {
    clipboard.push_back(text);
    clipboard_html.push_back(html);
  }

  // Answers the save dialog with `path` and file type `type_index`.
  void Choose(std::string path, size_t type_index = 0) {
    save_answer = SaveAnswer{std::move(path), type_index};
  }

  std::optional<SaveAnswer> save_answer;
  bool overwrite_answer = false;
  bool quit_answer = false;
  std::vector<SaveRequest> save_requests;
  std::vector<std::string> overwrite_questions;
  std::vector<std::string> messages;
  std::vector<std::string> quit_questions;
  std::vector<std::string> clipboard;       // the TAB text of each copy
  std::vector<std::string> clipboard_html;  // the HTML table offered beside it
};

}  // namespace kova::ui::testing
