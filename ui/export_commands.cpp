#include "ui/export_commands.h"

#include <array>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "export/clipboard_table.h"
#include "export/export_writer.h"
#include "export/workbook_writer.h"
#include "kova_version.h"
#include "platform/output_file.h"
#include "platform/paths.h"

namespace kova::ui {

namespace {

// One entry of the save dialog's file type list and what it writes.
struct ExportType {
  FileType type;
  TextEncoding encoding;
  LineForm form;
  bool workbook = false;  // the .xlsx workbook: cells, not lines
};

struct ExportKind {
  char separator;
  const char* proposed_name;
  // The first is the original file type, in Shift-JIS: what Japanese spreadsheet programs open.
  // The added ones follow it, so the dialog still opens on the original.
  std::vector<ExportType> types;
};

const ExportKind kCsv{
    ',',
    "untitle.csv",
    {{{"CSVﾌｧｲﾙ (*.CSV)", "*.CSV"}, TextEncoding::Cp932, LineForm::File},
     // Keeps every character, with a byte-order mark.
     {{"CSVﾌｧｲﾙ UTF-8 (*.CSV)", "*.CSV"}, TextEncoding::Utf8Bom, LineForm::File},
     // For spreadsheets: six fields a row whatever the names hold, and no name run as a formula.
     {{"CSVﾌｧｲﾙ 表計算用 UTF-8 (*.CSV)", "*.CSV"}, TextEncoding::Utf8Bom, LineForm::Sheet},
     // A workbook whose cells carry their types: nothing for a spreadsheet to guess.
     {{"Excelﾌﾞｯｸ (*.xlsx)", "*.xlsx", "untitle.xlsx"}, TextEncoding::Utf8, LineForm::Sheet,
      true}}};
const ExportKind kText{
    '\t',
    "untitle.txt",
    {{{"ﾃｷｽﾄﾌｧｲﾙ (*.TXT)", "*.TXT"}, TextEncoding::Cp932, LineForm::File},
     {{"ﾃｷｽﾄﾌｧｲﾙ UTF-8 (*.TXT)", "*.TXT"}, TextEncoding::Utf8Bom, LineForm::File}}};

// The controls an export or a copy locks, in the order they are disabled. Cancel comes first
// and is the one not enabled again: it belongs to a running search only.
constexpr std::array<Control, 15> kLocked = {
    Control::CancelBitBtn,  Control::StartBitBtn, Control::EndBitBtn,  Control::ClipBitBtn,
    Control::CsvBitBtn,     Control::TextBitBtn,  Control::ComboBox1,  Control::DriveComboBox1,
    Control::DirectoryListBox1, Control::M_File,  Control::M_File_Clip, Control::M_File_Csv,
    Control::M_File_Text,   Control::M_Option,    Control::M_Help,
};

// Disables the fifteen controls for its lifetime and enables fourteen of them again when it
// ends, also when the export ends by an exception, so a failure never leaves the window locked.
class ControlLock {
 public:
  explicit ControlLock(ExportHost& host) : host_(host) {
    for (Control c : kLocked) host_.SetEnabled(c, false);
  }
  ~ControlLock() { Release(); }
  ControlLock(const ControlLock&) = delete;
  ControlLock& operator=(const ControlLock&) = delete;

  void Release() {
    if (released_) return;
    released_ = true;
    for (Control c : kLocked)
      if (c != Control::CancelBitBtn) host_.SetEnabled(c, true);
  }

 private:
  ExportHost& host_;
  bool released_ = false;
};

}  // namespace

std::string FolderOfFile(std::string_view path) {
  std::string folder, pending;
  for (char b : path) {
    if (b == '/') {
      folder += pending;
      folder += '/';
      pending.clear();
    } else {
      pending += b;
    }
  }
  return folder;
}

std::string WorkbookChangeNotice(uint64_t rows) {
  return std::to_string(rows) +
         " 行に UTF-8 でないバイトか、ブックにそのまま書けない文字があったため、U+FFFD か "
         "_xHHHH_ の形に置き換えて出力しました。";
}

std::string SubstitutionNotice(uint64_t lines) {
  return std::to_string(lines) +
         " 行に Shift-JIS で表せない文字があったため、\"?\" に置き換えて出力しました。\n"
         "文字をそのまま残すには、ファイルの種類で UTF-8 を選んでください。";
}

std::string ReplacementNotice(uint64_t lines, bool clipboard) {
  return std::to_string(lines) + " 行の名前に UTF-8 として正しくないバイトがあったため、\"\uFFFD\" に置き換えて" +
         (clipboard ? "コピーしました。\n" : "出力しました。\n") +
         "バイトをそのまま残すには、CSVﾌｧｲﾙ UTF-8 か ﾃｷｽﾄﾌｧｲﾙ UTF-8 へ出力してください。";
}

void ExportCommands::Announce(std::string_view text) {
  // Emptied and repainted first, then set and repainted: nothing else repaints meanwhile.
  host_.ShowActivity({});
  host_.ShowActivity(text);
}

void ExportCommands::File_Out(std::string_view kind) {
  // The rows the list holds, as a list of one window.
  const RowRuns rows(host_.ListRows());
  WriteWholeList(kind, HeldRows(rows));
}

void ExportCommands::WriteWholeList(std::string_view kind, const ListRows& list) {
  const ExportKind& k = kind == "csv" ? kCsv : kText;
  Settings& values = host_.Values();

  // The proposed name and folder are set at every export, whatever was chosen last time.
  SaveRequest request{{}, k.proposed_name, values.SaveFolder};
  for (const ExportType& t : k.types) request.types.push_back(t.type);
  const std::optional<SaveAnswer> answer = dialogs_.AskSaveFile(request);
  if (!answer) return;
  const std::string& name = answer->path;

  if (IsExistingFile(name) && !dialogs_.AskOverwrite(name + " に上書きしますか？")) return;

  values.SaveFolder = FolderOfFile(name);
  host_.SaveSettings();  // before the file is made: a failure ends the export here

  // An index the dialog should never give falls back to the original type.
  const ExportType& type = k.types[answer->type_index < k.types.size() ? answer->type_index : 0];

  // A workbook is readable only once complete: it replaces the file only then, and a failure
  // leaves the old file as it was. The other types are written as they go.
  OutputFile file;
  std::string why;
  if (!file.Open(name, type.workbook ? OutputFile::Mode::Replace : OutputFile::Mode::Truncate,
                 &why)) {
    dialogs_.ShowMessage(name + "I/O Error");
    return;
  }
  ExportLayout layout;
  layout.form = type.form;
  layout.separator = k.separator;
  layout.heading = host_.HeadingChecked() ? &values.Head : nullptr;
  layout.encoding = type.encoding;
  ExportStats stats;
  uint64_t changed_rows = 0;  // of a workbook
  {
    ControlLock lock(host_);
    Announce("出力中");
    try {
      const ByteSink sink = [&file](std::string_view bytes) { file.Write(bytes); };
      if (type.workbook) {
        WorkbookLayout book;
        book.heading = layout.heading;
        book.folder = values.FindFolder;  // the folder of the last search, which made the list
        book.program = std::string("ザンテル ") + kVersion;
        changed_rows = WriteWorkbook(list, book, sink).changed_rows;
      } else {
        stats = WriteExport(list, layout, sink, WorkerBudget());
      }
      // Closed before "出力完了": the last piece reaches the disk only here, and a full disk
      // must not be announced as a finished export.
      file.Close();
    } catch (...) {
      // The lines written so far stay; the window goes back to idle and the caller's error
      // box names the file and the reason.
      file.Abandon();
      lock.Release();
      host_.ShowActivity({});
      throw;
    }
    Announce("出力完了");
  }
  if (stats.substituted_lines > 0)
    dialogs_.ShowMessage(layout.encoding == TextEncoding::Cp932
                             ? SubstitutionNotice(stats.substituted_lines)
                             : ReplacementNotice(stats.substituted_lines, false));
  if (changed_rows > 0) dialogs_.ShowMessage(WorkbookChangeNotice(changed_rows));
}

void ExportCommands::ClipBitBtnClick() {
  Announce("クリップボードへコピー中");
  std::string text;
  uint64_t replaced = 0;  // lines that reach the clipboard with U+FFFD
  {
    ControlLock lock(host_);
    ExportLayout layout;
    layout.form = LineForm::Clipboard;
    layout.heading = host_.HeadingChecked() ? &host_.Values().Head : nullptr;
    layout.encoding = TextEncoding::Utf8;  // the clipboard takes Unicode: nothing is lost
    WriteExport(host_.ListRows(), layout, [&text](std::string_view bytes) { text += bytes; });
    // Beside the text, the same rows as a table of text cells: spreadsheets paste cells at once
    // and run no name as a formula. Nothing to paste, no table; a list too long for a
    // spreadsheet to paste as a table in reasonable time, the text alone.
    const bool table = !text.empty() && host_.ListRows().size() <= kClipboardTableMaxRows;
    const std::string html =
        table ? ClipboardHtmlTable(host_.ListRows(), layout.heading) : std::string();
    // Also an empty text replaces the clipboard: what is pasted next is always this list.
    dialogs_.SetClipboard(text, html);
    replaced = LinesNotValidUtf8(host_.ListRows(), layout.heading);
  }
  Announce("コピー完了");
  if (replaced > 0) dialogs_.ShowMessage(ReplacementNotice(replaced, true));
}

}  // namespace kova::ui
