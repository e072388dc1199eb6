#include "ui/qt_export_dialogs.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>

#include <memory>

#include "ui/qt_text.h"
#include "ui/status_texts.h"

namespace kova::ui {

namespace {

QString Q(const std::string& s) { return ToQString(s); }

// Qt reads a filter's patterns from the parentheses of its description, as "CSVﾌｧｲﾙ (*.CSV)";
// a description without them gets its pattern appended.
QString NameFilter(const FileType& t) {
  const QString d = Q(t.description);
  if (d.contains(QLatin1Char('(') + Q(t.pattern) + QLatin1Char(')'))) return d;
  return d + QStringLiteral(" (") + Q(t.pattern) + QLatin1Char(')');
}

std::unique_ptr<QMessageBox> YesNoBox(QMessageBox::Icon icon, const QString& caption,
                                      const QString& text, bool yes_is_default, QWidget* parent,
                                      QAbstractButton** yes_out) {
  auto box = std::make_unique<QMessageBox>(icon, caption, text, QMessageBox::NoButton, parent);
  QPushButton* yes = box->addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
  QPushButton* no = box->addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
  box->setDefaultButton(yes_is_default ? yes : no);
  box->setEscapeButton(no);  // Escape and the close box answer No
  if (yes_out) *yes_out = yes;
  return box;
}

// Qt's own save dialog swaps the suffix of the typed name for the new type's pattern when the
// user picks another file type ("mylist.txt" becomes "mylist.TXT"). On Linux that is another
// file: it would be written beside the one meant, and the overwrite question would never come.
// The type list's choice is taken over here: the listing follows the type, the name stays as
// typed. Only the name the dialog proposed, still untouched, follows a type that proposes its
// own ("untitle.csv" becomes "untitle.xlsx" for the workbook), so a workbook is not named .csv
// unless the user says so. Only Qt's own dialog has these parts; a desktop's dialog leaves the
// name alone.
bool KeepTypedNameAcrossTypes(QFileDialog& dialog, const QStringList& proposals) {
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (types == nullptr || name == nullptr) return false;
  QObject::disconnect(types, SIGNAL(activated(int)), &dialog, nullptr);
  auto previous = std::make_shared<int>(types->currentIndex());
  QObject::connect(types, &QComboBox::activated, &dialog,
                   [&dialog, types, name, proposals, previous](int index) {
    const QString typed = name->text();
    dialog.selectNameFilter(types->itemText(index));  // lists the type's files
    QString kept = typed;
    if (*previous >= 0 && *previous < proposals.size() && index >= 0 &&
        index < proposals.size() && typed == proposals[*previous])
      kept = proposals[index];
    if (name->text() != kept) name->setText(kept);
    *previous = index;
  });
  return true;
}

// Qt may make the dialog's parts only when it is first shown.
class TypedNameKeeper final : public QObject {
 public:
  TypedNameKeeper(QFileDialog* dialog, QStringList proposals)
      : QObject(dialog), dialog_(dialog), proposals_(std::move(proposals)) {
    if (KeepTypedNameAcrossTypes(*dialog_, proposals_)) done_ = true;
    else dialog_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!done_ && watched == dialog_ && event->type() == QEvent::Show) {
      done_ = KeepTypedNameAcrossTypes(*dialog_, proposals_);
      if (done_) dialog_->removeEventFilter(this);
    }
    return false;
  }

 private:
  QFileDialog* dialog_;
  const QStringList proposals_;  // the name each file type proposes, in the list's order
  bool done_ = false;
};

}  // namespace

std::unique_ptr<QFileDialog> MakeSaveDialog(const SaveRequest& request, QWidget* parent) {
  auto dialog = std::make_unique<QFileDialog>(parent);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  QStringList proposals;
  for (const FileType& t : request.types)
    proposals << Q(t.proposed_name.empty() ? request.file_name : t.proposed_name);
  new TypedNameKeeper(dialog.get(), proposals);  // owned by the dialog
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite);  // the export asks in its own words
  QStringList filters;
  for (const FileType& t : request.types) filters << NameFilter(t);
  dialog->setNameFilters(filters);
  if (!filters.isEmpty()) dialog->selectNameFilter(filters.front());
  if (QDir(Q(request.folder)).exists() && !request.folder.empty())
    dialog->setDirectory(Q(request.folder));
  dialog->selectFile(Q(request.file_name));
  return dialog;
}

std::unique_ptr<QMessageBox> MakeOverwriteBox(const QString& text, QWidget* parent,
                                              QAbstractButton** yes) {
  return YesNoBox(QMessageBox::Critical, QStringLiteral("ｴﾗｰ"), text, true, parent, yes);
}

std::unique_ptr<QMessageBox> MakePlainMessageBox(const QString& text, QWidget* parent) {
  return std::make_unique<QMessageBox>(QMessageBox::NoIcon, ToQString(kAppTitle), text,
                                       QMessageBox::Ok, parent);
}

std::unique_ptr<QMessageBox> MakeQuitWithoutSavingBox(const QString& text, QWidget* parent,
                                                      QAbstractButton** yes) {
  // No is the default: an Enter pressed by habit keeps the window and its settings.
  return YesNoBox(QMessageBox::Warning, ToQString(kAppTitle), text, false, parent, yes);
}

std::optional<SaveAnswer> QtExportDialogs::AskSaveFile(const SaveRequest& request) {
  std::unique_ptr<QFileDialog> dialog = MakeSaveDialog(request, parent_);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  SaveAnswer answer;
  answer.path = QFile::encodeName(dialog->selectedFiles().front()).toStdString();
  const QStringList filters = dialog->nameFilters();
  const qsizetype index = filters.indexOf(dialog->selectedNameFilter());
  answer.type_index = index < 0 ? 0 : static_cast<size_t>(index);
  return answer;
}

bool QtExportDialogs::AskOverwrite(const std::string& text) {
  QAbstractButton* yes = nullptr;
  std::unique_ptr<QMessageBox> box = MakeOverwriteBox(Q(text), parent_, &yes);
  box->exec();
  return box->clickedButton() == yes;
}

void QtExportDialogs::ShowMessage(const std::string& text) {
  MakePlainMessageBox(Q(text), parent_)->exec();
}

bool QtExportDialogs::AskQuitWithoutSaving(const std::string& text) {
  QAbstractButton* yes = nullptr;
  std::unique_ptr<QMessageBox> box = MakeQuitWithoutSavingBox(Q(text), parent_, &yes);
  box->exec();
  return box->clickedButton() == yes;
}

void QtExportDialogs::SetClipboard(const std::string& text, const std::string& html) {
  auto* data = new QMimeData;  // the clipboard takes it over
  data->setText(Q(text));
  if (!html.empty()) data->setHtml(Q(html));
  QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace kova::ui
