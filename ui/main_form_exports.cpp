// The main window's export, clipboard, heading-dialog, help and About commands, and the save at
// its close: the window's side of the export host, and handlers that hand over to the commands.

#include "ui/about_form.h"
#include "ui/close_command.h"
#include "ui/compare_box.h"
#include "ui/export_commands.h"
#include "ui/focus_return.h"
#include "ui/head_set_form.h"
#include "ui/heading_commands.h"
#include "ui/help_viewer.h"
#include "ui/main_export_host.h"
#include "ui/main_form.h"
#include "ui/qt_export_dialogs.h"

namespace kova::ui {

void TMainForm::BuildExportCommands() {
  own_export_dialogs_ = std::make_unique<QtExportDialogs>(this);
  export_host_ = std::make_unique<MainExportHost>(*this);
  UseExportDialogs(*own_export_dialogs_);
  help_viewer_ = std::make_unique<HelpViewer>();
  own_compare_dialogs_ = std::make_unique<QtCompareDialogs>(this);
  compare_dialogs_ = own_compare_dialogs_.get();
}

void TMainForm::UseExportDialogs(ExportDialogs& dialogs) {
  export_dialogs_ = &dialogs;
  exports_ = std::make_unique<ExportCommands>(*export_host_, dialogs);
}

void TMainForm::CreateDialogs() {
  // In the order of the program's start, after the main window: FormCreate uses neither.
  if (AboutForm == nullptr) AboutForm = new TAboutForm(this);
  if (HeadSetForm == nullptr) HeadSetForm = new THeadSetForm(settings_.Head, this);
}

// The exports lock the controls, the pressed button among them, while they write.
void TMainForm::ClipBitBtnClick() {
  FocusReturn focus_return(window());
  exports_->ClipBitBtnClick();
}

void TMainForm::CsvBitBtnClick() {
  FocusReturn focus_return(window());
  exports_->CsvBitBtnClick();
}

void TMainForm::TextBitBtnClick() {
  FocusReturn focus_return(window());
  exports_->TextBitBtnClick();
}

void TMainForm::M_File_CompareClick() {
  FocusReturn focus_return(window());
  CompareWithOldList(*export_host_, *export_dialogs_, *compare_dialogs_, this);
}

void TMainForm::M_Option_SetClick() {
  CreateDialogs();
  kova::ui::M_Option_SetClick(*export_host_, *HeadSetForm);
}

void TMainForm::M_Help_ContentsClick() { help_viewer_->ShowContents(help_file_name_, this); }

void TMainForm::M_Help_AboutClick() {
  CreateDialogs();
  AboutForm->exec();  // how it was closed does not matter
}

bool TMainForm::FormClose() {
  // A settings file that cannot be written must not keep the program from ending.
  return SaveAtClose([this] { Save_Ini(); },
                     [this](const std::exception& e) { dialogs_.ApplicationErrorBox(e.what()); },
                     *export_dialogs_);
}

}  // namespace kova::ui
