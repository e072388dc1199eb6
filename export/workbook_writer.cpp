#include "export/workbook_writer.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "export/workbook_cells.h"
#include "export/zip_directory.h"
#include "platform/scratch_file.h"

namespace kova {

namespace {

constexpr size_t kCopyPiece = 1 << 20;
constexpr size_t kRowsBetweenCalls = 4096;
constexpr double kWidestColumn = 255;  // what the format allows
// Sizes of up to 15 digits are numbers; a longer one (a sparse file of a petabyte or more) is
// text, since spreadsheets show 15 significant digits and would round it.
constexpr int64_t kLargestNumberSize = 999'999'999'999'999;
// The XML around a sheet's rows, at the least: the declaration, the worksheet element, the
// sheet's view, its columns and margins.
constexpr uint64_t kSheetFrameBytes = 300;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("cannot write the workbook: " + what);
}

void Check(lxw_error error) {
  if (error != LXW_NO_ERROR) Fail(lxw_strerror(error));
}

// One text as a cell holds it, and its width on screen.
struct CellText {
  std::string text;
  size_t width = 0;
  bool changed = false;

  void Set(std::string_view bytes) {
    text.clear();
    changed = AppendCellText(bytes, text);
    width = DisplayWidth(text);
  }
};

// The rows of one sheet and the widths its columns need.
struct SheetState {
  lxw_worksheet* sheet = nullptr;
  lxw_row_t next_row = 0;
  std::array<size_t, kColumnCount> widths{};

  void Fit(int column, size_t width) {
    widths[column] = std::max(widths[column], width);
  }
};

class Builder {
 public:
  Builder(const WorkbookLayout& layout, const char* file, bool zip64) : layout_(layout) {
    lxw_workbook_options options{};
    options.constant_memory = 1;  // each row goes to a temporary file once the next begins
    // With no folder given, the library asks tmpfile(), which uses /tmp whatever TMPDIR says.
    tmpdir_ = TemporaryFolder();
    options.tmpdir = tmpdir_.data();
    options.use_zip64 = zip64;
    book_ = workbook_new_opt(file, &options);
    if (book_ == nullptr) Fail("the library could not start it (" + tmpdir_ + ")");
    bold_ = Format();
    format_set_bold(bold_);
    size_ = NumberFormat("0");
    date_ = NumberFormat("yyyy/mm/dd");
    time_ = NumberFormat("hh:mm:ss");
    SetProperties();
  }
  // A workbook that was not closed (a failure, an interrupt) is freed; the library leaves each
  // sheet's temporary file open then, which would keep its descriptor and its disk space until
  // the program ends.
  ~Builder() {
    if (book_ == nullptr) return;
    for (lxw_worksheet* ws : sheets_)
      if (ws->optimize_tmpfile != nullptr) {
        fclose(ws->optimize_tmpfile);
        ws->optimize_tmpfile = nullptr;
      }
    lxw_workbook_free(book_);
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  void Row(const ResultRow& row) {
    if (sheet_.sheet == nullptr || sheet_.next_row == layout_.rows_per_sheet) NewSheet();
    const lxw_row_t r = sheet_.next_row++;
    if (row.path.data() != path_of_.data() || row.path.size() != path_of_.size()) {
      path_of_ = row.path;
      path_.Set(row.path);
    }
    name_.Set(row.name);
    Text(r, Column::Path, path_);
    Text(r, Column::Name, name_);
    bool changed = path_.changed || name_.changed;

    if (row.size <= kLargestNumberSize) {
      Number(r, Column::Size, static_cast<double>(row.size), size_, Digits(row.size));
    } else {
      PlainText(r, Column::Size, row.Text(Column::Size));
    }
    char letters[8];
    const std::string attributes(letters, WriteAttributeLetters(letters, row.attr));
    if (!attributes.empty()) PlainText(r, Column::Attributes, attributes);
    if (const auto day = DateSerial(row.stamp)) {
      Number(r, Column::Date, *day, date_, 10);  // yyyy/mm/dd
    } else {
      PlainText(r, Column::Date, ToString(row.stamp.DateText()));
    }
    if (const auto time = TimeSerial(row.stamp)) {
      Number(r, Column::Time, *time, time_, 8);  // hh:mm:ss
    } else {
      PlainText(r, Column::Time, ToString(row.stamp.TimeText()));
    }
    stats_.changed_rows += changed;
    ++stats_.rows;
    if (layout_.on_rows && stats_.rows % kRowsBetweenCalls == 0) layout_.on_rows();
  }

  // Completes the workbook in its file; throws when the library failed, or when one of its
  // temporary files could not be written whole (a full disk, a file size limit): the library
  // itself does not look.
  void Close(int fd) {
    if (sheet_.sheet == nullptr) NewSheet();  // an empty list still gets its sheet
    EndSheet();
    std::vector<uint64_t> row_bytes;
    for (lxw_worksheet* ws : sheets_) {
      // The rows written so far lie in the library's temporary file of the sheet.
      FILE* rows = ws->optimize_tmpfile;
      if (rows == nullptr) Fail("the sheet has no temporary file");
      if (fflush(rows) != 0 || ferror(rows)) Fail(TemporaryFailure(errno));
      const off_t at = ftello(rows);
      row_bytes.push_back(at > 0 ? static_cast<uint64_t>(at) : 0);
    }
    lxw_workbook* book = book_;
    book_ = nullptr;  // closing frees it, also on a failure
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
      if (closed == LXW_ERROR_CREATING_XLSX_FILE || closed == LXW_ERROR_CREATING_TMPFILE ||
          closed == LXW_ERROR_ZIP_FILE_OPERATION || closed == LXW_ERROR_ZIP_FILE_ADD ||
          closed == LXW_ERROR_ZIP_CLOSE)
        Fail(std::string(lxw_strerror(closed)) + " (" + tmpdir_ + ": " + std::strerror(errno) +
             ")");
      Fail(lxw_strerror(closed));
    }
    CheckParts(fd, row_bytes);
  }

  const WorkbookStats& stats() const { return stats_; }

 private:
  lxw_format* Format() {
    lxw_format* f = workbook_add_format(book_);
    if (f == nullptr) throw std::bad_alloc();
    return f;
  }
  lxw_format* NumberFormat(const char* code) {
    lxw_format* f = Format();
    format_set_num_format(f, code);
    return f;
  }

  void SetProperties() {
    CellText folder, program;
    folder.Set(layout_.folder);
    program.Set(layout_.program);
    subject_ = "ファイル一覧";
    lxw_doc_properties properties{};
    properties.title = folder.text.data();
    properties.subject = subject_.data();
    properties.comments = program.text.data();
    // The library copies the texts.
    Check(workbook_set_properties(book_, &properties));
  }

  void NewSheet() {
    if (sheet_.sheet != nullptr) EndSheet();
    sheet_ = SheetState{};
    sheet_.sheet = workbook_add_worksheet(book_, nullptr);  // Sheet1, Sheet2, ...
    if (sheet_.sheet == nullptr) Fail("the library could not add a sheet");
    sheets_.push_back(sheet_.sheet);
    ++stats_.sheets;
    if (layout_.heading == nullptr) return;
    const lxw_row_t r = sheet_.next_row++;
    bool changed = false;
    CellText head;
    for (int c = 0; c < kColumnCount; ++c) {
      head.Set((*layout_.heading)[c]);
      changed |= head.changed;
      if (!head.text.empty())
        Check(worksheet_write_string(sheet_.sheet, r, static_cast<lxw_col_t>(c),
                                     head.text.c_str(), bold_));
      sheet_.Fit(c, head.width + 3);  // and the filter's button
    }
    // Counted once, as the heading line of a file is.
    if (stats_.sheets == 1) stats_.changed_rows += changed;
  }

  void EndSheet() {
    lxw_worksheet* ws = sheet_.sheet;
    for (int c = 0; c < kColumnCount; ++c) {
      const double width = std::min(kWidestColumn, static_cast<double>(sheet_.widths[c] + 1));
      Check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width,
                                 nullptr));
    }
    if (layout_.heading != nullptr) {
      worksheet_freeze_panes(ws, 1, 0);
      Check(worksheet_autofilter(ws, 0, 0, sheet_.next_row - 1, kColumnCount - 1));
    }
  }

  void Text(lxw_row_t r, Column c, const CellText& t) {
    if (!t.text.empty())
      Check(worksheet_write_string(sheet_.sheet, r, static_cast<lxw_col_t>(c), t.text.c_str(),
                                   nullptr));
    sheet_.Fit(static_cast<int>(c), t.width);
  }
  void Number(lxw_row_t r, Column c, double value, lxw_format* format, size_t width) {
    Check(worksheet_write_number(sheet_.sheet, r, static_cast<lxw_col_t>(c), value, format));
    sheet_.Fit(static_cast<int>(c), width);
  }
  // A text of ASCII letters and digits, which needs no escape.
  void PlainText(lxw_row_t r, Column c, const std::string& text) {
    Check(worksheet_write_string(sheet_.sheet, r, static_cast<lxw_col_t>(c), text.c_str(),
                                 nullptr));
    sheet_.Fit(static_cast<int>(c), text.size());
  }

  static size_t Digits(int64_t v) {
    size_t n = 1;
    while (v >= 10) {
      v /= 10;
      ++n;
    }
    return n;
  }

  std::string TemporaryFailure(int error) const {
    return "its temporary files could not be written (" + tmpdir_ + ": " +
           std::strerror(error != 0 ? error : EIO) + ")";
  }

  // Each sheet's part in the zip file must hold at least the rows that were written for it.
  void CheckParts(int fd, const std::vector<uint64_t>& row_bytes) const {
    const auto members = ReadZipDirectory(fd);
    if (!members) Fail("the library wrote no readable zip file");
    for (size_t i = 0; i < row_bytes.size(); ++i) {
      const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
      const auto part = std::find_if(members->begin(), members->end(),
                                     [&](const ZipMember& m) { return m.name == name; });
      if (part == members->end() || part->size < row_bytes[i] + kSheetFrameBytes)
        Fail(TemporaryFailure(ENOSPC));
    }
  }

  const WorkbookLayout& layout_;
  std::string tmpdir_;
  std::string subject_;
  lxw_workbook* book_ = nullptr;
  lxw_format *bold_ = nullptr, *size_ = nullptr, *date_ = nullptr, *time_ = nullptr;
  std::vector<lxw_worksheet*> sheets_;
  SheetState sheet_;
  std::string_view path_of_;  // the caption path_ was made from
  CellText path_, name_;
  WorkbookStats stats_;
};

// Whether a sheet's XML could pass 4 GiB, past which the zip file needs its 64-bit fields. An
// upper bound: every character escaped, and the longest form of each cell.
bool NeedsZip64(const RowRuns& rows, size_t rows_per_sheet) {
  constexpr uint64_t kLimit = 0xFFFFFFFFull - (64 << 20);
  uint64_t sheet_bytes = 0;
  size_t in_sheet = 0;
  bool needed = false;
  rows.ForEach(0, rows.size(), [&](const ResultRow& row) {
    if (in_sheet++ == rows_per_sheet) {
      in_sheet = 1;
      sheet_bytes = 0;
    }
    sheet_bytes += 7 * (row.path.size() + row.name.size()) + 512;
    needed |= sheet_bytes > kLimit;
  });
  return needed;
}

void CopyOut(int fd, const ByteSink& sink) {
  std::unique_ptr<char[]> piece(new char[kCopyPiece]);
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, piece.get(), kCopyPiece, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("reading it back: ") + std::strerror(errno));
    }
    if (n == 0) return;
    sink(std::string_view(piece.get(), static_cast<size_t>(n)));
    at += n;
  }
}

}  // namespace

WorkbookStats WriteWorkbook(const RowRuns& rows, const WorkbookLayout& layout,
                            const ByteSink& sink) {
  WorkbookLayout sized = layout;
  // A sheet with its heading row has room for one row of the list less.
  const size_t room = std::min(layout.rows_per_sheet, kSheetRows);
  sized.rows_per_sheet = room;
  const size_t list_rows_per_sheet = room - (layout.heading != nullptr ? 1 : 0);
  if (list_rows_per_sheet == 0) Fail("a sheet of no rows");

  ScratchFile file;
  std::string error;
  if (!file.Create(TemporaryFolder(), &error)) Fail(error);
  WorkbookStats stats;
  {
    Builder builder(sized, file.name().c_str(), NeedsZip64(rows, list_rows_per_sheet));
    rows.ForEach(0, rows.size(), [&](const ResultRow& row) { builder.Row(row); });
    builder.Close(file.fd());
    stats = builder.stats();
  }
  CopyOut(file.fd(), sink);
  return stats;
}

}  // namespace kova
