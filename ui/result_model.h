#pragma once
// The rows of the result list as a Qt table model. The rows themselves are a kova::RowTable (one
// compact record per file, texts made on demand), so a million rows cost what the rows cost and a
// view asks only for the cells it shows.

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <future>
#include <functional>

#include "core/ff_rec.h"
#include "core/result_row.h"

namespace kova::ui {

class ResultModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ResultModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Appends a row that views do not see until Publish(): the fill appends row by row, and the
  // views hear of a whole batch with one insertion.
  void Append(const FF_Rec& rec);
  // Keeps the walk's texts as long as the rows; rows appended with AppendViews then refer to
  // them instead of holding copies (see RowTable::AdoptTexts).
  void AdoptTexts(TextPool&& pool) { rows_.AdoptTexts(std::move(pool)); }
  void AppendViews(const FF_Rec& rec) { rows_.AppendViews(rec); }
  void Reserve(size_t rows);
  // For a fill that reveals rows instead of appending them: from BeginRevealing on, each
  // RevealOne stands for one row the fill has reached, and Publish shows as many of the rows
  // held. HoldOrderedRows gives those rows (the whole list, in its final order), into an empty
  // list, at any point of the fill. EndHolding: every row may be shown from then on.
  void BeginRevealing();
  void RevealOne() { ++revealed_; }
  void HoldOrderedRows(std::vector<ResultRow>&& rows);
  void EndHolding() { holding_ = false; }
  // Makes every appended (or revealed) row visible to views.
  void Publish();
  // All rows go; the columns stay. Costs nothing per row beyond returning the storage.
  void Clear();

  void SetCaption(int column, const QString& caption);

  // Every row, published or not.
  const RowTable& Rows() const { return rows_; }
  size_t PublishedCount() const { return published_; }

 private:
  void ReleaseAside();  // empties rows_, its memory handed back on another thread

  RowTable rows_;
  size_t published_ = 0;
  std::future<void> release_;
  bool holding_ = false;  // rows held for the fill to reveal
  size_t revealed_ = 0;
  std::array<QString, kColumnCount> captions_;
};

}  // namespace kova::ui
