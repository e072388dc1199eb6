#pragma once
// The window operations on the main window's real controls.

#include "ui/window_ops.h"

class QAction;
class QWidget;

namespace kova::ui {

class TMainForm;

class MainWindowOps final : public WindowOps {
 public:
  // Non-owning: the form owns this.
  explicit MainWindowOps(TMainForm& form) : form_(form) {}

  void SetPanelText(int panel, std::string_view text) override;
  std::string PanelText(int panel) const override;
  void RepaintStatusBar() override;
  void EmptyList() override;
  void RepaintList() override;
  size_t RowCount() const override;
  void SetEnabled(Control c, bool on) override;
  bool IsEnabled(Control c) const override;
  std::string ExtensionText() const override;
  void SetExtensionItems(const std::vector<std::string>& items) override;
  void SetColumnCaption(int column, std::string_view caption) override;
  bool HeadingChecked() const override;
  void SetHeadingChecked(bool on) override;
  void ProcessMessages() override;
  void ProcessMessagesWithoutInput() override;

 private:
  // A control is a widget or a menu's action; exactly one of the two is set.
  struct Target {
    QWidget* widget = nullptr;
    QAction* action = nullptr;
  };
  Target Find(Control c) const;

  TMainForm& form_;
};

}  // namespace kova::ui
