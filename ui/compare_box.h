#pragma once
// The window's comparison with an old list: the command of ﾌｧｲﾙ → 前回の一覧と比較, and the box
// that shows the counts and a table of the differences, with buttons to copy them and to write
// them as a CSV or TXT file.

#include <QAbstractTableModel>
#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "core/compare.h"
#include "export/lines.h"
#include "ui/export_dialogs.h"
#include "ui/export_host.h"

class QLabel;
class QPushButton;
class QTableView;

namespace kova::ui {

class CompareBox;

// The dialogs of the comparison: the window gives Qt's, tests answer them from a script.
class CompareDialogs {
 public:
  virtual ~CompareDialogs() = default;
  // The open-file dialog for the old list, opening in `folder`; empty when cancelled.
  virtual std::optional<std::string> AskOldList(const std::string& folder) = 0;
  // Shows the box until the user closes it.
  virtual void ShowBox(CompareBox& box) = 0;
};

class QtCompareDialogs final : public CompareDialogs {
 public:
  explicit QtCompareDialogs(QWidget* parent) : parent_(parent) {}  // non-owning: the main window
  std::optional<std::string> AskOldList(const std::string& folder) override;
  void ShowBox(CompareBox& box) override;

 private:
  QWidget* parent_;
};

// The differences as a table: the thirteen fields of the output lines, under their headings.
class DifferenceModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  DifferenceModel(const std::vector<Difference>& differences, const HeadingTexts& heads,
                  QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const std::vector<Difference>& differences_;  // owned by the box
  std::vector<std::string> heading_;
};

// The box. Named "CompareBox"; its parts "CountsLabel", "NotesLabel", "DifferenceTable",
// "CopyButton", "CsvButton", "TextButton" and "CloseButton" (the default).
class CompareBox final : public QDialog {
  Q_OBJECT

 public:
  // `heading`: the exports' heading switch, which the copy and the files follow too.
  CompareBox(CompareOutcome outcome, const std::vector<std::string>& notes,
             const HeadingTexts& heads, bool heading, ExportDialogs& dialogs,
             const std::string& save_folder, QWidget* parent);

  const CompareOutcome& Outcome() const { return outcome_; }
  QLabel* Counts() const { return counts_; }
  QLabel* Notes() const { return notes_; }
  QTableView* Table() const { return table_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* CsvButton() const { return csv_; }
  QPushButton* TextButton() const { return text_; }

 private:
  void Copy();
  void WriteFile(bool csv);

  CompareOutcome outcome_;
  HeadingTexts heads_;
  bool heading_;
  ExportDialogs& dialogs_;
  std::string save_folder_;
  DifferenceModel* model_ = nullptr;
  QLabel* counts_ = nullptr;
  QLabel* notes_ = nullptr;
  QTableView* table_ = nullptr;
  QPushButton *copy_ = nullptr, *csv_ = nullptr, *text_ = nullptr, *close_ = nullptr;
};

// "追加 1 件　削除 2 件　変更 0 件　移動 3 件", with the rows of each list.
std::string CompareCountsText(const CompareOutcome& outcome);

// The command: asks for the old list, compares it with the list the window holds, and shows
// the box. A file that is no list is told in a message box.
void CompareWithOldList(ExportHost& host, ExportDialogs& export_dialogs, CompareDialogs& dialogs,
                        QWidget* parent);

}  // namespace kova::ui
