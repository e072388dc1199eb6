// The lines of a long list are formatted on several threads and handed on in order: the bytes
// and the counts are those of one thread in every form and encoding, and a sink that fails
// stops the export with its error and nothing after it.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/result_row.h"
#include "export/export_writer.h"

namespace kova {
namespace {

// Rows enough for many chunks, with names Shift-JIS cannot hold now and then, line breaks in
// names, and fields the spreadsheet form quotes.
RowTable ManyRows(size_t n) {
  const char* const names[] = {"表.csv", "emoji😀.txt", "bad\xff", "a,b", "=1+1", "line\nbreak",
                               "plain.txt", " blank ", "ｱｲｳ", "quote\"d"};
  RowTable t;
  for (size_t i = 0; i < n; ++i) {
    LocalStamp st{static_cast<uint16_t>(1990 + i % 40), static_cast<uint8_t>(1 + i % 12), 1,
                  static_cast<uint8_t>(i % 24), 0, static_cast<uint8_t>(i % 60)};
    t.Append("/データ/" + std::to_string(i / 100), std::to_string(i) + names[i % 10],
             static_cast<int64_t>(i * 31), static_cast<uint32_t>(i % 8), st);
  }
  return t;
}

struct Written {
  std::string bytes;
  ExportStats stats;
  size_t pieces = 0;
};

Written Write(const std::vector<ResultRow>& rows, const ExportLayout& layout, unsigned workers) {
  Written w;
  w.stats = WriteExport(
      rows, layout,
      [&](std::string_view b) {
        w.bytes.append(b);
        ++w.pieces;
      },
      workers);
  return w;
}

TEST(ParallelWriter, SameBytesAndCountsAsOneThreadInEveryFormAndEncoding) {
  const RowTable table = ManyRows(40001);
  const HeadingTexts heads = {"パス", "名前", "サイズ", "属性", "日付", "時刻"};
  for (LineForm form : {LineForm::File, LineForm::Clipboard, LineForm::Sheet})
    for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Cp932})
      for (const HeadingTexts* h : {static_cast<const HeadingTexts*>(nullptr), &heads}) {
        SCOPED_TRACE(::testing::Message() << "form " << static_cast<int>(form) << ", encoding "
                                          << static_cast<int>(e) << (h ? ", heading" : ""));
        const ExportLayout layout{form, form == LineForm::File ? '\t' : ',', h, e};
        const Written one = Write(table.rows(), layout, 1);
        ASSERT_GT(one.bytes.size(), 0u);
        for (unsigned workers : {2u, 4u, 9u}) {
          const Written many = Write(table.rows(), layout, workers);
          ASSERT_EQ(many.bytes.size(), one.bytes.size()) << workers << " workers";
          ASSERT_TRUE(many.bytes == one.bytes) << workers << " workers";
          EXPECT_EQ(many.stats.rows, 40001u);
          EXPECT_EQ(many.stats.substituted_lines, one.stats.substituted_lines);
          EXPECT_GT(many.pieces, 2u) << "handed on in pieces, not held whole";
        }
        if (e == TextEncoding::Cp932) {
          // 表 and ｱｲｳ are held; the emoji and the bad byte are not: two rows in ten.
          EXPECT_EQ(one.stats.substituted_lines, 8000u);
        }
      }
}

TEST(ParallelWriter, AFailingSinkStopsTheExportWithItsError) {
  const RowTable table = ManyRows(100000);
  const ExportLayout layout{LineForm::File, ',', nullptr, TextEncoding::Cp932};
  const std::string whole = Write(table.rows(), layout, 1).bytes;
  for (unsigned workers : {1u, 3u, 8u}) {
    std::string got;
    int calls = 0, calls_after_failure = 0;
    bool failed = false;
    EXPECT_THROW(WriteExport(
                     table.rows(), layout,
                     [&](std::string_view b) {
                       if (failed) ++calls_after_failure;
                       if (++calls == 3) {
                         failed = true;
                         throw std::runtime_error("disk full");
                       }
                       got.append(b);
                     },
                     workers),
                 std::runtime_error)
        << workers << " workers";
    EXPECT_EQ(calls_after_failure, 0);
    EXPECT_GT(got.size(), 0u);
    EXPECT_EQ(whole.compare(0, got.size(), got), 0) << "what was handed on is the export's start";
  }
}

}  // namespace
}  // namespace kova
