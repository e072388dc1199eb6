// The lines of a long list are formatted on several threads and handed on in order: the bytes
// and the counts are those of one thread in every form and encoding, and those of the line
// functions encoded line by line; a sink that fails stops the export with its error and nothing
// after it.

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/result_row.h"
#include "core/text_encoding.h"
#include "export/export_writer.h"
#include "export/lines.h"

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

// Rows that lie in runs of many sizes (a folder's rows where the ordering left them) give the
// bytes of the same rows laid end to end, however the chunks fall across the runs.
TEST(ParallelWriter, RowsInRunsGiveTheBytesOfTheRowsLaidEndToEnd) {
  const RowTable table = ManyRows(30011);
  const std::vector<ResultRow>& all = table.rows();
  std::mt19937 rng(5);
  std::vector<std::vector<ResultRow>> blocks;
  for (size_t at = 0; at < all.size();) {
    const size_t n = std::min<size_t>(all.size() - at, rng() % 3 == 0 ? rng() % 5000 : rng() % 40);
    blocks.emplace_back(all.begin() + static_cast<ptrdiff_t>(at),
                        all.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  }
  RowRuns runs;
  for (const auto& b : blocks) runs.Add(b);
  ASSERT_EQ(runs.size(), all.size());
  for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Cp932}) {
    const ExportLayout layout{LineForm::File, ',', nullptr, e};
    const std::string whole = Write(all, layout, 1).bytes;
    for (unsigned workers : {1u, 3u, 8u}) {
      std::string got;
      const ExportStats stats =
          WriteExport(runs, layout, [&](std::string_view b) { got.append(b); }, workers);
      EXPECT_EQ(stats.rows, all.size());
      EXPECT_TRUE(got == whole) << workers << " workers, encoding " << static_cast<int>(e);
    }
  }
}

// Lists of a few chunks, written with every thread count again and again: however the threads
// happen to start and finish, the calling thread hands on every chunk.
TEST(ParallelWriter, ShortListsOnAnyThreadCountAreWrittenWhole) {
  for (size_t n : {4096u, 4097u, 6145u, 10000u}) {
    const RowTable table = ManyRows(n);
    const ExportLayout layout{LineForm::Clipboard, '\t', nullptr, TextEncoding::Utf8};
    const std::string whole = Write(table.rows(), layout, 1).bytes;
    for (int round = 0; round < 150; ++round) {
      const unsigned workers = 2 + round % 14;
      ASSERT_TRUE(Write(table.rows(), layout, workers).bytes == whole)
          << n << " rows, " << workers << " workers, round " << round;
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

namespace kova {
namespace {

// Each line made by the line functions alone and encoded whole: what the writer's shortcuts
// (lines written in place, captions and names encoded apart, a folder's caption encoded once)
// must give byte for byte.
std::string ReferenceLines(const std::vector<ResultRow>& rows, const ExportLayout& layout,
                           uint64_t& substituted) {
  Cp932Encoder encoder;
  std::string all, line;
  substituted = 0;
  if (layout.encoding == TextEncoding::Utf8Bom) all += "\xEF\xBB\xBF";
  for (const ResultRow& row : rows) {
    line.clear();
    bool replaced = false;  // U+FFFD in the sheet
    switch (layout.form) {
      case LineForm::File: AppendFileRowLine(row, layout.separator, line); break;
      case LineForm::Clipboard: AppendClipRowLine(row, line); break;
      case LineForm::Sheet: replaced = AppendSheetRowLine(row, line); break;
    }
    if (layout.encoding == TextEncoding::Cp932) {
      substituted += encoder.Append(line, all);
    } else {
      substituted += replaced;
      all += line;
    }
  }
  return all;
}

// Random rows of few folders, so that captions repeat as they do in a sorted list, with
// captions and names that hold line breaks, bad or cut-off UTF-8 at either end, characters
// Shift-JIS cannot hold, and the forms the code page changes (〜).
TEST(WriteExport, LinesAreThoseOfTheLineFunctionsEncodedWhole) {
  const std::vector<std::string> paths = {"/", "/データ", "/a\nb", "/x\r", "/\xe3\x81", "/ok/資料〜",
                                          "/emoji😀", "/\xff" "end"};
  const std::vector<std::string> names = {"表.csv", "a", "", "\xe3\x81", "\x81z", "line\nbreak",
                                          "cr\r", "〜", "😀", "ｱｲｳ", "x,y", "=1", " b ", "\"q\"",
                                          "tab\t", "\xc0\xaf"};
  std::mt19937 rng(7);
  RowTable table;
  for (int i = 0; i < 30000; ++i) {
    const std::string& path = paths[(i / 17 + rng() % 2) % paths.size()];
    std::string name = names[rng() % names.size()];
    if (rng() % 3 == 0) name += names[rng() % names.size()];
    const int64_t size = rng() % 5 == 0 ? -static_cast<int64_t>(rng()) : static_cast<int64_t>(rng());
    LocalStamp st{static_cast<uint16_t>(rng() % 10000), static_cast<uint8_t>(1 + rng() % 12),
                  static_cast<uint8_t>(1 + rng() % 31), static_cast<uint8_t>(rng() % 24),
                  static_cast<uint8_t>(rng() % 60), static_cast<uint8_t>(rng() % 61)};
    table.Append(path, name, size, static_cast<uint32_t>(rng()), st);
  }
  for (LineForm form : {LineForm::File, LineForm::Clipboard, LineForm::Sheet})
    for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Cp932})
      for (char separator : {',', '\t'}) {
        SCOPED_TRACE(::testing::Message() << "form " << static_cast<int>(form) << ", encoding "
                                          << static_cast<int>(e) << ", separator "
                                          << static_cast<int>(separator));
        const ExportLayout layout{form, separator, nullptr, e};
        uint64_t substituted = 0;
        const std::string expected = ReferenceLines(table.rows(), layout, substituted);
        for (unsigned workers : {1u, 4u}) {
          const Written got = Write(table.rows(), layout, workers);
          ASSERT_TRUE(got.bytes == expected) << workers << " workers";
          EXPECT_EQ(got.stats.substituted_lines, substituted);
        }
        if (e == TextEncoding::Cp932) {
          EXPECT_GT(substituted, 1000u);
        }
      }
}

}  // namespace
}  // namespace kova
