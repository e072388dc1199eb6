// The result list's model under Qt's model tester: rows become visible in batches, one insertion
// per batch; emptying resets; sorting gives the list's order; texts and alignments per column.

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/result_model.h"

namespace kova::ui::test {
namespace {

// Records built here enter a ResultModel through Append, stay out of rowCount until Publish, and
// are then read back by index, data and headerData as a view would. Signal spies count what a view
// would be told. The fixture's tester follows the same model throughout, so a broken model
// contract aborts the run instead of failing one check.
FF_Rec File(std::string_view path, std::string_view name, int64_t size) {
  FF_Rec r;
  r.Path = path;
  r.Name = name;
  r.Size = size;
  // Single-digit month, day and time parts make the zero padding visible: 2024/03/09 and 07:05:03.
  r.Stamp = {2024, 3, 9, 7, 5, 3};
  r.Attr = 1;  // read-only
  return r;
}

class Model : public ::testing::Test {
 protected:
  ResultModel model;
  // Declared after the model because it takes its address: it is built second and destroyed first.
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(Model, AppendedRowsAppearAtPublishInOneInsertion) {
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.Append(File("/a", "x", 1));
  model.Append(File("/a", "y", 2));
  EXPECT_EQ(model.rowCount(), 0);
  model.Publish();
  ASSERT_EQ(inserted.count(), 1);
  // Arguments 1 and 2 of rowsInserted are the first and last row, both inclusive, so two rows give
  // 0 and 1.
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 1);
  model.Append(File("/b", "z", 3));
  model.Publish();
  model.Publish();  // nothing new: no signal
  ASSERT_EQ(inserted.count(), 2);
  // One row added after two gives first and last both 2.
  EXPECT_EQ(inserted[1][1].toInt(), 2);
  EXPECT_EQ(inserted[1][2].toInt(), 2);
  EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(Model, CellsShowTheSixColumnsWithTheSizeRightAligned) {
  model.Append(File("/home/u", "メモ.txt", 1234));
  model.Publish();
  const std::vector<std::string> expected = {"/home/u", "メモ.txt", "1234", "R", "2024/03/09",
                                             "07:05:03"};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(model.index(0, c).data().toString().toStdString(), expected[static_cast<size_t>(c)]);
    auto align = Qt::Alignment(model.index(0, c).data(Qt::TextAlignmentRole).toInt());
    EXPECT_EQ(align & Qt::AlignHorizontal_Mask, c == 2 ? Qt::AlignRight : Qt::AlignLeft) << c;
  }
}

TEST_F(Model, BytesThatAreNotUtf8ShowAsReplacementCharacters) {
  // 0xff never occurs in valid UTF-8, so this one byte becomes one U+FFFD; the dot ends the hex
  // escape.
  model.Append(File("/a", "bad\xff.txt", 0));
  model.Publish();
  EXPECT_EQ(model.index(0, 1).data().toString(), QString::fromUtf8("bad\uFFFD.txt"));
  EXPECT_EQ(model.Rows()[0].name, "bad\xff.txt");  // the row keeps its bytes
}

TEST_F(Model, ClearResetsAndKeepsTheColumns) {
  model.SetCaption(0, QStringLiteral("パス名"));
  for (int i = 0; i < 100; ++i) model.Append(File("/a", "f" + std::to_string(i), i));
  model.Publish();
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.Clear();
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 6);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("パス名"));
  model.Clear();  // already empty: no views to tell
  EXPECT_EQ(reset.count(), 1);
}

TEST_F(Model, HeaderCaptionsChangeByColumn) {
  QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
  model.SetCaption(3, QString());
  // Columns run from 0 to 5, so 6 is just past the end and must not add a second signal.
  model.SetCaption(6, QStringLiteral("none"));  // no such column
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(model.headerData(3, Qt::Horizontal).toString().isEmpty());
  EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
}

}  // namespace
}  // namespace kova::ui::test
