#pragma once
// The file export and the copy to the clipboard of the main window: the save dialog, the overwrite
// question, the remembered export folder, the locked controls and the activity texts, over the
// rows that the list holds.

#include <string>
#include <string_view>

#include "core/list_rows.h"
#include "ui/export_host.h"
#include "ui/export_dialogs.h"

namespace kova::ui {

// Everything up to and including the last "/" of `path`, scanned byte by byte; empty when the
// name holds none. The export dialog opens there next time.
std::string FolderOfFile(std::string_view path);

// The message shown after a Shift-JIS export that had to write "?" in `lines` lines.
std::string SubstitutionNotice(uint64_t lines);
// The message shown after a workbook export that had to change the texts of `rows` rows.
std::string WorkbookChangeNotice(uint64_t rows);
// The message shown after the spreadsheet CSV or a copy to the clipboard wrote U+FFFD for bytes
// that are not valid UTF-8 in `lines` lines.
std::string ReplacementNotice(uint64_t lines, bool clipboard);

class ExportCommands {
 public:
  // Non-owning: both outlive the commands (they belong to the main window).
  ExportCommands(ExportHost& host, ExportDialogs& dialogs) : host_(host), dialogs_(dialogs) {}

  // Writes the list to a file the user names. `kind` "csv" (compared byte for byte) gives
  // comma lines, anything else TAB lines. A failed settings save or a failure while writing
  // throws after the window has been put back into its idle state (file closed, controls on).
  void File_Out(std::string_view kind);
  void CsvBitBtnClick() { File_Out("csv"); }
  void TextBitBtnClick() { File_Out("txt"); }
  // The same for a whole list that the window does not hold (one too large to show), read from
  // `list` a window at a time: the same dialogs, types, encodings and heading switch.
  void WriteWholeList(std::string_view kind, const ListRows& list);

  // Puts the list on the clipboard as TAB lines, every row line ending in TAB, and beside them,
  // for a list of at most kClipboardTableMaxRows rows, as an HTML table whose cells are all text.
  void ClipBitBtnClick();

 private:
  void Announce(std::string_view text);

  ExportHost& host_;
  ExportDialogs& dialogs_;
};

}  // namespace kova::ui
