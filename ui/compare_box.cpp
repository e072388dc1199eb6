/*
 * Compares a saved list with the rows the window holds and shows the differences in a modal box
 * that can copy or save them. CompareWithOldList drives it: it opens the chosen file, presents the
 * window's rows in that file's format, compares the two streams and turns what they report into
 * notes for the box. The box owns the outcome, and its table model reads the differences in place.
 * Copying and saving pass those same differences to WriteDifferences, with only the layout and the
 * sink changed.
 */
#include "ui/compare_box.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "export/difference_lines.h"
#include "export/list_reader.h"
#include "export/survey_list.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "ui/qt_text.h"

namespace kova::ui {

namespace {

// Ties an entry of the save dialog's type list to the encoding and line form it writes. WriteFile
// offers the entries in table order and uses the answer's index to find the row again, so the two
// orders must stay the same.
struct DifferenceFileType {
  FileType type;
  TextEncoding encoding;
  LineForm form;
};

// As the list's own exports offer them, but for the workbook: the differences are no list.
const std::vector<DifferenceFileType> kCsvTypes = {
    {{"CSVﾌｧｲﾙ (*.CSV)", "*.CSV"}, TextEncoding::Cp932, LineForm::File},
    {{"CSVﾌｧｲﾙ UTF-8 (*.CSV)", "*.CSV"}, TextEncoding::Utf8Bom, LineForm::File},
    {{"CSVﾌｧｲﾙ 表計算用 UTF-8 (*.CSV)", "*.CSV"}, TextEncoding::Utf8Bom, LineForm::Sheet}};
// The first entry of either table is also the fallback for an index out of range.
const std::vector<DifferenceFileType> kTextTypes = {
    {{"ﾃｷｽﾄﾌｧｲﾙ (*.TXT)", "*.TXT"}, TextEncoding::Cp932, LineForm::File},
    {{"ﾃｷｽﾄﾌｧｲﾙ UTF-8 (*.TXT)", "*.TXT"}, TextEncoding::Utf8Bom, LineForm::File}};

// Only the first few numbers are kept, while the count covers all the rows. With a count of 5 and
// the numbers 3, 8 and 12 the result is "3, 8, 12, ...".
std::string LineNumbers(const UnreadableRows& rows) {
  std::string s;
  for (uint64_t n : rows.first_numbers) s += (s.empty() ? "" : ", ") + std::to_string(n);
  if (rows.count > rows.first_numbers.size()) s += ", ...";
  return s;
}

// Adds a note only for a count or flag that is set, so a plain comparison gives an empty vector
// and the box hides its notes label. The unreadable rows are asked of the streams, not of the
// outcome, so both streams must still exist after the comparison.
std::vector<std::string> NotesOf(const CompareOutcome& out, const ListRowStream& old_rows,
                                 const ListRowStream& new_rows) {
  std::vector<std::string> notes;
  if (out.by_hash)
    notes.push_back(std::string(out.old_out_of_order ? "前回の一覧" : "今回の一覧") + "の " +
                    std::to_string(out.out_of_order_line) +
                    " 行目から並びが違うため、フォルダとファイル名のハッシュで比較しました。");
  if (old_rows.unreadable().count > 0)
    notes.push_back("前回の一覧の " + std::to_string(old_rows.unreadable().count) +
                    " 行を読めませんでした (" + LineNumbers(old_rows.unreadable()) +
                    " 行目)。これらは比較に入っていません。");
  // These are files in the window rather than lines the user could look up in a file, so the note
  // gives a count without line numbers.
  if (new_rows.unreadable().count > 0)
    notes.push_back(std::to_string(new_rows.unreadable().count) +
                    " 個のファイルは、この形式の一覧ではフォルダとファイル名を区別できないため、"
                    "比較に入っていません。");
  if (out.alike_old + out.alike_new > 0)
    notes.push_back(std::to_string(out.alike_old + out.alike_new) +
                    " 個のファイルは一覧の上で前のファイルと同じフォルダとファイル名になるため"
                    " (Shift-JIS は表せない文字を \"?\" にします)、順に対応させました。");
  if (out.joined > 0)
    notes.push_back(std::to_string(out.joined) +
                    " 件はフォルダとファイル名を区別できないため、パス名の欄に両方を表示しています。");
  return notes;
}

}  // namespace

std::string CompareCountsText(const CompareOutcome& out) {
  return "追加 " + std::to_string(out.added) + " 件　削除 " + std::to_string(out.removed) +
         " 件　変更 " + std::to_string(out.changed) + " 件　移動 " + std::to_string(out.moved) +
         " 件（前回 " + std::to_string(out.old_rows) + " 行、今回 " + std::to_string(out.new_rows) +
         " 行）";
}

std::optional<std::string> QtCompareDialogs::AskOldList(const std::string& folder) {
  const QString path = QFileDialog::getOpenFileName(
      parent_, ToQString("前回の一覧を開く"), ToQString(folder),
      ToQString("一覧 (*.CSV *.TXT *.csv *.txt);;すべてのﾌｧｲﾙ (*)"));
  if (path.isEmpty()) return std::nullopt;
  return ToBytes(path);
}

void QtCompareDialogs::ShowBox(CompareBox& box) { box.exec(); }

// Holds the differences by reference but builds the headings once. The vector must stay in place
// and keep its length while a view uses the model, as no reset or insert signal is ever sent.
DifferenceModel::DifferenceModel(const std::vector<Difference>& differences,
                                 const HeadingTexts& heads, QObject* parent)
    : QAbstractTableModel(parent), differences_(differences), heading_(DifferenceHeading(heads)) {}

// Qt asks for the children of a cell through a valid parent. A flat table has none, so the answer
// is 0 there, and the same goes for the columns.
int DifferenceModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(differences_.size());
}

int DifferenceModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kDifferenceFields;
}

QVariant DifferenceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= kDifferenceFields)
    return {};
  // All the fields of the row are made for each cell asked for, and one is picked. Nothing is
  // cached.
  if (role == Qt::DisplayRole)
    return ToQString(DifferenceFields(differences_[static_cast<size_t>(index.row())])
                         [static_cast<size_t>(index.column())]);
  if (role == Qt::TextAlignmentRole) {
    const int c = index.column();
    const bool number = c == 3 || c == 9;  // the sizes
    return QVariant::fromValue((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  return {};
}

QVariant DifferenceModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kDifferenceFields)
    return QAbstractTableModel::headerData(section, orientation, role);
  return ToQString(heading_[static_cast<size_t>(section)]);
}

// The outcome is moved into its member before the body runs, so everything below must read
// outcome_ and not the parameter. The model also needs the member, whose vector outlasts this
// constructor.
CompareBox::CompareBox(CompareOutcome outcome, const std::vector<std::string>& notes,
                       const HeadingTexts& heads, bool heading, ExportDialogs& dialogs,
                       const std::string& save_folder, QWidget* parent)
    : QDialog(parent), outcome_(std::move(outcome)), heads_(heads), heading_(heading),
      dialogs_(dialogs), save_folder_(save_folder) {
  setObjectName(QStringLiteral("CompareBox"));
  setWindowTitle(ToQString("前回の一覧との比較"));
  setModal(true);
  counts_ = new QLabel(ToQString(CompareCountsText(outcome_)), this);
  counts_->setObjectName(QStringLiteral("CountsLabel"));
  std::string note_text;
  for (const std::string& n : notes) note_text += (note_text.empty() ? "" : "\n") + n;
  notes_ = new QLabel(ToQString(note_text), this);
  notes_->setObjectName(QStringLiteral("NotesLabel"));
  notes_->setWordWrap(true);
  // A hidden widget takes no room in a layout, so no gap is left when there are no notes.
  notes_->setVisible(!notes.empty());
  model_ = new DifferenceModel(outcome_.differences, heads_, this);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("DifferenceTable"));
  table_->setModel(model_);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  // Must follow setModel(): before that the table has no columns to measure.
  table_->resizeColumnsToContents();
  counts_->setBuddy(table_);

  copy_ = new QPushButton(ToQString("ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ(&C)"), this);
  copy_->setObjectName(QStringLiteral("CopyButton"));
  csv_ = new QPushButton(ToQString("CSVﾌｧｲﾙへ出力(&S)..."), this);
  csv_->setObjectName(QStringLiteral("CsvButton"));
  text_ = new QPushButton(ToQString("ﾃｷｽﾄﾌｧｲﾙへ出力(&T)..."), this);
  text_->setObjectName(QStringLiteral("TextButton"));
  close_ = new QPushButton(ToQString("閉じる"), this);
  close_->setObjectName(QStringLiteral("CloseButton"));
  close_->setDefault(true);
  // Buttons in a dialog are auto-default unless told otherwise, and would take over Enter when
  // focused. Switched off here, Enter in these three still goes to the close button. With no
  // differences there is nothing to copy or write, so they are disabled as well.
  for (QPushButton* b : {copy_, csv_, text_}) {
    b->setAutoDefault(false);
    b->setEnabled(!outcome_.differences.empty());
  }
  connect(copy_, &QPushButton::clicked, this, [this] { Copy(); });
  connect(csv_, &QPushButton::clicked, this, [this] { WriteFile(true); });
  connect(text_, &QPushButton::clicked, this, [this] { WriteFile(false); });
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(copy_);
  buttons->addWidget(csv_);
  buttons->addWidget(text_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  auto* all = new QVBoxLayout(this);
  all->addWidget(counts_);
  all->addWidget(notes_);
  all->addWidget(table_, 1);
  all->addLayout(buttons);
  resize(760, 360);
  table_->setFocus();
}

void CompareBox::Copy() {
  ExportLayout layout;
  layout.form = LineForm::Clipboard;
  layout.encoding = TextEncoding::Utf8;  // the clipboard takes Unicode
  layout.heading = heading_ ? &heads_ : nullptr;
  std::string text;
  WriteDifferences(outcome_.differences, layout, [&](std::string_view b) { text += b; });
  // The second argument is where the list's own copy passes its HTML table. The differences go as
  // text alone.
  dialogs_.SetClipboard(text, {});
}

// Asks for everything before touching the disk: a cancelled dialog or a refused overwrite returns
// with any existing file unchanged. The question has to come before Open(), whose Truncate mode
// gives up the old contents.
void CompareBox::WriteFile(bool csv) {
  const std::vector<DifferenceFileType>& types = csv ? kCsvTypes : kTextTypes;
  SaveRequest request{{}, csv ? "compare.csv" : "compare.txt", save_folder_};
  for (const DifferenceFileType& t : types) request.types.push_back(t.type);
  const std::optional<SaveAnswer> answer = dialogs_.AskSaveFile(request);
  if (!answer) return;
  const std::string& name = answer->path;
  if (IsExistingFile(name) && !dialogs_.AskOverwrite(name + " に上書きしますか？")) return;
  // An index past the table falls back to the first type: 5 with the two text types gives entry 0,
  // Shift-JIS.
  const DifferenceFileType& type = types[answer->type_index < types.size() ? answer->type_index : 0];
  ExportLayout layout;
  layout.form = type.form;
  layout.separator = csv ? ',' : '\t';
  layout.encoding = type.encoding;
  layout.heading = heading_ ? &heads_ : nullptr;
  OutputFile file;
  std::string why;
  if (!file.Open(name, OutputFile::Mode::Truncate, &why)) {
    dialogs_.ShowMessage(name + "I/O Error");
    return;
  }
  try {
    const ExportStats stats =
        WriteDifferences(outcome_.differences, layout, [&](std::string_view b) { file.Write(b); });
    // Closed inside the try and ahead of the notice, so a failure on the last bytes reaches the
    // handler below.
    file.Close();
    if (stats.substituted_lines > 0)
      dialogs_.ShowMessage(std::to_string(stats.substituted_lines) +
                           " 行に Shift-JIS で表せない文字があったため、\"?\" に置き換えて出力しました。");
  } catch (const std::exception& e) {
    // The error ends here, so the box stays open and the user can try another file.
    file.Abandon();
    dialogs_.ShowMessage(std::string(e.what()) + "。");
  }
}

void CompareWithOldList(ExportHost& host, ExportDialogs& export_dialogs, CompareDialogs& dialogs,
                        QWidget* parent) {
  const std::optional<std::string> path = dialogs.AskOldList(host.Values().SaveFolder);
  if (!path) return;
  OpenedList old;
  try {
    // Only ListReadError becomes a message here. An exception of another type passes on to the
    // caller.
    old = OpenListFile(*path, *path);
  } catch (const ListReadError& e) {
    export_dialogs.ShowMessage(JapaneseMessage(e));
    return;
  }
  // The window's list as the list it would write now in the old list's form.
  const RowRuns rows(host.ListRows());
  // Using the old list's format puts both sides under the same limits. If Shift-JIS turned a
  // character of a name into "?" in the old file, the window's row carries the same "?", and the
  // file is not reported as removed and added.
  std::unique_ptr<ListRowStream> now = SurveyAsList(rows, old.format);
  CompareOutcome outcome = CompareLists(*old.rows, *now);
  // Taken before the box is made, because the next statement moves the outcome away.
  const std::vector<std::string> notes = NotesOf(outcome, *old.rows, *now);
  CompareBox box(std::move(outcome), notes, host.Values().Head, host.HeadingChecked(),
                 export_dialogs, host.Values().SaveFolder, parent);
  // The box is a local variable, so ShowBox must not return while it is still in use. The Qt
  // version blocks in exec() until the box is closed.
  dialogs.ShowBox(box);
}

}  // namespace kova::ui
