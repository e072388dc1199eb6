#include "ui/result_model.h"

#include <future>
#include <system_error>

#include "core/large_block.h"
#include "ui/columns.h"
#include "ui/qt_text.h"

namespace kova::ui {

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(published_);
}

int ResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(published_) ||
      index.column() >= kColumnCount)
    return {};
  const ColumnSpec& spec = kColumns[static_cast<size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(rows_[static_cast<size_t>(index.row())].Text(spec.column));
    case Qt::TextAlignmentRole:
      return static_cast<int>(spec.alignment);
    default:
      return {};
  }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  switch (role) {
    case Qt::DisplayRole:
      return captions_[static_cast<size_t>(section)];
    case Qt::TextAlignmentRole:
      return static_cast<int>(kColumns[static_cast<size_t>(section)].alignment);
    default:
      return {};
  }
}

void ResultModel::Append(const FF_Rec& rec) { rows_.Append(rec); }

void ResultModel::Reserve(size_t rows) { ReserveLarge(rows_.rows(), rows); }

void ResultModel::BeginRevealing() {
  // The list's texts (adopted from the walk) stay: the rows to be held refer to them.
  holding_ = true;
  revealed_ = 0;
}

void ResultModel::HoldOrderedRows(std::vector<ResultRow>&& rows) {
  // The rows held are the whole list: any shown before go.
  const bool shown = published_ != 0;
  if (shown) beginResetModel();
  rows_.rows() = std::move(rows);
  published_ = 0;
  if (shown) endResetModel();
}

void ResultModel::Publish() {
  const size_t shown = holding_ ? std::min(revealed_, rows_.size()) : rows_.size();
  if (shown <= published_) return;
  beginInsertRows(QModelIndex(), static_cast<int>(published_), static_cast<int>(shown) - 1);
  published_ = shown;
  endInsertRows();
}

void ResultModel::Clear() {
  holding_ = false;
  revealed_ = 0;
  if (published_ == 0) {
    ReleaseAside();  // no view has seen these rows
    return;
  }
  beginResetModel();
  ReleaseAside();
  published_ = 0;
  endResetModel();
}

void ResultModel::ReleaseAside() {
  if (rows_.empty() && rows_.rows().capacity() == 0) {
    rows_.Clear();
    return;
  }
  // A large list's memory takes milliseconds to hand back (7 ms for 300,000 rows): the window's
  // thread, which is about to start the next search, does not wait for that. One release at a
  // time: the last one has long ended by the next.
  if (release_.valid()) release_.wait();
  try {
    release_ = std::async(std::launch::async, [old = std::move(rows_)]() mutable { old.Clear(); });
  } catch (const std::system_error&) {
    // No thread to be had: the rows went with the task that could not start, freed here.
  }
  rows_ = RowTable();
}

void ResultModel::SetCaption(int column, const QString& caption) {
  if (column < 0 || column >= kColumnCount) return;
  captions_[static_cast<size_t>(column)] = caption;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

}  // namespace kova::ui
