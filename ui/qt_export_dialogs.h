#pragma once
// The user dialogs of the exports and of the close, as Qt dialogs. The Make* functions build each
// box without running it, so its texts, buttons and defaults can be looked at.

#include <QMessageBox>
#include <QString>

#include <memory>

#include "ui/export_dialogs.h"

class QFileDialog;
class QWidget;

namespace kova::ui {

// The save dialog with the request's file types, name and folder; it neither asks about an
// existing file nor adds an extension to a name typed without one.
std::unique_ptr<QFileDialog> MakeSaveDialog(const SaveRequest& request, QWidget* parent);
// The overwrite question; its Yes button is `*yes` (optional).
std::unique_ptr<QMessageBox> MakeOverwriteBox(const QString& text, QWidget* parent,
                                              QAbstractButton** yes = nullptr);
std::unique_ptr<QMessageBox> MakePlainMessageBox(const QString& text, QWidget* parent);
std::unique_ptr<QMessageBox> MakeQuitWithoutSavingBox(const QString& text, QWidget* parent,
                                                      QAbstractButton** yes = nullptr);

class QtExportDialogs : public ExportDialogs {
 public:
  // Non-owning: the dialogs open over `parent`, the main window.
  explicit QtExportDialogs(QWidget* parent) : parent_(parent) {}

  std::optional<SaveAnswer> AskSaveFile(const SaveRequest& request) override;
  bool AskOverwrite(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  bool AskQuitWithoutSaving(const std::string& text) override;
  void SetClipboard(const std::string& text, const std::string& html) override;

 private:
  QWidget* parent_;
};

}  // namespace kova::ui
