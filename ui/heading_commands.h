#pragma once
// The menu command of the heading dialog, and putting the heading texts on the list's columns.
// (The heading switch M_Option_Check is a checkable menu action: it flips its own mark.)

#include "ui/export_host.h"

namespace kova::ui {

class THeadSetForm;

// Captions of columns 0 to 5 from Head0 to Head5: at start-up, when the window is shown and after
// the heading dialog.
void PutHeadingsOnColumns(ExportHost& host);

// Fills the dialog from the texts in force, runs it modally, then, however it was closed, puts the
// texts on the columns and saves the settings (SettingsWriteError passes to the caller).
void M_Option_SetClick(ExportHost& host, THeadSetForm& dialog);

}  // namespace kova::ui
