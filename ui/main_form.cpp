// The window's frame: construction, the settings it holds, start-up and end. The export,
// clipboard, heading, help and About commands are in main_form_exports.cpp.

#include "ui/main_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>

#include "settings/history.h"
#include "ui/compare_box.h"
#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/export_commands.h"
#include "ui/help_viewer.h"
#include "ui/main_export_host.h"
#include "ui/main_window_ops.h"

namespace kova::ui {

TMainForm::~TMainForm() = default;

TMainForm::TMainForm(const MainFormServices& services, QWidget* parent)
    : QMainWindow(parent),
      services_(services),
      dialogs_(services.dialogs),
      ops_(std::make_unique<MainWindowOps>(*this)),
      host_(*ops_, model_),
      survey_(services.folders, host_) {
  host_.Attach(&survey_);
  settings_.Head = DefaultHeadings();
  BuildLayout();
  ConnectHandlers();
  BuildExportCommands();
  ShowHeadings();  // the designed captions, until the settings are loaded
}

WindowOps& TMainForm::Ops() { return *ops_; }

void TMainForm::Save_Ini() { kova::Save_Ini(settings_, services_.ini_path); }

void TMainForm::RefillHistory() { ops_->SetExtensionItems(HistoryItems(settings_.List)); }

void TMainForm::ShowHeadings() {
  for (int i = 0; i < kColumnCount; ++i)
    ops_->SetColumnCaption(i, settings_.Head[static_cast<size_t>(i)]);
}

void TMainForm::DisableOutputCommands() {
  for (Control c : {Control::M_File_Clip, Control::M_File_Csv, Control::M_File_Text,
                    Control::ClipBitBtn, Control::CsvBitBtn, Control::TextBitBtn})
    ops_->SetEnabled(c, false);
}

void TMainForm::FormCreate() {
  Guarded([&] {
    survey_.SearchRunning = false;
    for (Control c : {Control::CancelBitBtn, Control::StartBitBtn, Control::ComboBox1})
      ops_->SetEnabled(c, false);
    DisableOutputCommands();
    help_file_name_ = "KOVA.HLP";
    Load_Ini(settings_, services_.ini_path);
    ShowHeadings();
    RefillHistory();
    // The volume of the remembered folder; selecting another one than the box's own runs the
    // drive change handler, and with it the capacity check. The first selection builds the box's
    // list, which runs the handler once for the box's own volume.
    std::string root = VolumeRootOf(services_.volumes.List(), settings_.FindFolder);
    if (!root.empty()) DriveComboBox1->SetDrive(root);
    DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
    // Empty when the remembered folder is gone and so is the working folder it falls back to:
    // there is nothing to name in a message, and the list stays on the volume's own folder.
    if (!settings_.FindFolder.empty()) DirectoryListBox1->SetDirectory(settings_.FindFolder);
  });
}

void TMainForm::FormShow() { ShowHeadings(); }

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous()) Guarded([&] { FormShow(); });
}

void TMainForm::EndBitBtnClick() {
  Save_Ini();
  close();  // FormClose saves once more
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FormClose()) {
    event->ignore();  // the window stays open
    return;
  }
  // A search keeps running to its end (or its Cancel); the program ends when it returns.
  if (search_command_running_) end_after_search_ = true;
  event->accept();
}

// The action flips its own check mark when triggered; nothing else happens.
void TMainForm::M_Option_CheckClick() {}

}  // namespace kova::ui
