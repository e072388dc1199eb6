#pragma once
// The menu commands of the column headings: the heading switch, the heading dialog, and putting
// the texts on the list's columns.

#include "ui/export_host.h"

namespace kova::ui {

class THeadSetForm;

// Flips the check mark of M_Option_Check; nothing is saved.
void M_Option_CheckClick(ExportHost& host);

// Captions of columns 0 to 5 from Head0 to Head5: at start-up, when the window is shown and after
// the heading dialog.
void PutHeadingsOnColumns(ExportHost& host);

// Fills the dialog from the texts in force, runs it modally, then, however it was closed, puts the
// texts on the columns and saves the settings (SettingsWriteError passes to the caller).
void M_Option_SetClick(ExportHost& host, THeadSetForm& dialog);

}  // namespace kova::ui
