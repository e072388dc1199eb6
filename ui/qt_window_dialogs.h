#pragma once
// The main window's boxes as Qt dialogs, modal over the window. The Make* functions build a box
// without running it, so its texts, buttons and defaults can be looked at.

#include <QDialog>
#include <QMessageBox>

#include <memory>

#include "ui/window_dialogs.h"

class QWidget;

namespace kova::ui {

class QtWindowDialogs final : public WindowDialogs {
 public:
  // Non-owning; the window the boxes open over. May be set after construction.
  explicit QtWindowDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  NotReadyAnswer NotReadyBox(const std::string& message) override;
  void ApplicationErrorBox(const std::string& message) override;
  void SkippedFoldersBox(const std::vector<SkippedFolder>& folders) override;
  LargeListAnswer LargeListBox(const std::string& message) override;

 private:
  QWidget* parent_;
};

// Accepted means Retry. Built by hand rather than as a QMessageBox so the buttons keep their
// order ("ｷｬﾝｾﾙ" left) whatever the desktop's button layout. The buttons are named "CancelButton"
// and "RetryButton".
std::unique_ptr<QDialog> MakeNotReadyBox(QWidget* parent, const std::string& message);

// Built by hand for the same reason. The buttons are named "CsvButton", "TextButton" and
// "NeitherButton"; exec() gives 1 for CSV, 2 for text and QDialog::Rejected for neither.
std::unique_ptr<QDialog> MakeLargeListBox(QWidget* parent, const std::string& message);

std::unique_ptr<QMessageBox> MakeApplicationErrorBox(QWidget* parent, const std::string& message);

}  // namespace kova::ui
