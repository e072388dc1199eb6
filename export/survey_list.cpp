#include "export/survey_list.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/text_encoding.h"
#include "export/lines.h"

namespace kova {

namespace {

// Rows written as lines of a list; the row of the last record stays at hand for NameAt and
// Describe, which the reader asks about the record it has just been given.
class WrittenRecords : public RecordSource {
 public:
  explicit WrittenRecords(const ListFormat& format) : format_(format) {
    if (format.encoding == TextEncoding::Cp932) encoder_.emplace();
    const char sep = format.form == LineForm::File ? format.separator : '\t';
    for (unsigned char c : {static_cast<unsigned char>(sep), uint8_t('\r'), uint8_t('\n'), uint8_t('\t')})
      byte_kind_[c] = kRewritten;
    if (format.form == LineForm::Sheet) byte_kind_[uint8_t(',')] = byte_kind_[uint8_t('"')] = kRewritten;
    for (int c = 0x80; c < 0x100; ++c) byte_kind_[c] |= kNotAscii;
  }

  bool NextRecord(std::string_view& record, uint64_t& number) override {
    if (!NextRow(row_)) return false;
    record = Line();
    number = ++count_;
    return true;
  }

  bool NextRecordOrRow(std::string_view& record, uint64_t& number, CompareRow& row,
                       bool& direct) override {
    // A row whose line reads back as the row itself is handed on as it is (nearly every row:
    // the line is made and read only for texts that the form rewrites).
    if (format_.encoding == TextEncoding::Cp932) {
      direct = false;
      return NextRecord(record, number);
    }
    if (!NextRow(row_)) return false;
    number = ++count_;
    direct = PathReadsBackAsItIs(row_.path) && ReadsBackAsItIs(row_.name);
    if (direct) {
      row.SetUtf8(row_, number);
      return true;
    }
    record = Line();
    return true;
  }

  void Rewind() override {
    RewindRows();
    count_ = 0;
  }

  // The rows know where their names begin: after the path as the line writes it (a CR
  // dropped, each of the row's first four LF a separator, a later one dropped) and a separator.
  size_t NameAt(uint64_t /*number*/) const override {
    size_t length = 0;
    int line_feeds = 0;
    for (char b : row_.path) {
      if (b == '\r') continue;
      if (b == '\n' && format_.form == LineForm::File && line_feeds++ >= 4) continue;
      ++length;
    }
    return length + 1;
  }

  std::string Describe(uint64_t /*number*/) const override {
    std::string text(row_.path);
    if (text.empty() || text.back() != '/') text += '/';
    return text.append(row_.name);
  }

 protected:
  // The line of row_ as the export writes it, without its CR LF.
  std::string_view Line() {
    line_.clear();
    switch (format_.form) {
      case LineForm::File: AppendFileRowLine(row_, format_.separator, line_); break;
      case LineForm::Clipboard: AppendClipRowLine(row_, line_); break;
      case LineForm::Sheet: AppendSheetRowLine(row_, line_); break;
    }
    if (encoder_) encoder_->EncodeTail(line_, 0);
    line_.resize(line_.size() - 2);  // CR LF
    return line_;
  }

  // Whether the form writes `text` as it is and the reader gives it back so (in UTF-8): no
  // separator, line break or TAB; in the spreadsheet's form also nothing it quotes, guards with
  // an apostrophe or writes anew, and no apostrophe first, which the reader would take for one.
  bool ReadsBackAsItIs(std::string_view text) const {
    if (text.empty()) return false;
    uint8_t kinds = 0;
    for (char c : text) {
      kinds |= byte_kind_[static_cast<unsigned char>(c)];
      if (kinds & kRewritten) return false;
    }
    if (format_.form != LineForm::Sheet) return true;
    return text.front() != ' ' && text.back() != ' ' && text.front() != '\'' &&
           !StartsLikeFormula(text) && (!(kinds & kNotAscii) || IsValidUtf8(text));
  }

  // The same for a folder's path, asked once for the rows of a folder, which share it.
  bool PathReadsBackAsItIs(std::string_view path) {
    if (!path_checked_ || path != checked_path_) {
      checked_path_.assign(path);
      path_reads_back_ = ReadsBackAsItIs(path);
      path_checked_ = true;
    }
    return path_reads_back_;
  }

  // The next row, valid until the next call.
  virtual bool NextRow(ResultRow& row) = 0;
  virtual void RewindRows() = 0;

 private:
  const ListFormat format_;
  std::optional<Cp932Encoder> encoder_;
  // What each byte is to ReadsBackAsItIs.
  enum : uint8_t { kRewritten = 1, kNotAscii = 2 };
  uint8_t byte_kind_[256] = {};
  std::string checked_path_;
  bool path_checked_ = false, path_reads_back_ = false;
  std::string line_;
  ResultRow row_;
  uint64_t count_ = 0;
};

class SurveyRecords : public WrittenRecords {
 public:
  SurveyRecords(const ListRows& rows, const ListFormat& format) : WrittenRecords(format), rows_(rows) {}
  // Rows in memory, kept by the records themselves as a list of one window.
  SurveyRecords(const RowRuns& rows, const ListFormat& format)
      : WrittenRecords(format), held_(std::make_unique<HeldRows>(rows)), rows_(*held_) {}

 private:
  bool NextRow(ResultRow& row) override {
    while (taken_ == batch_.size()) {
      // Made a batch at a time, so that the records are fetched from memory ahead of their use.
      // A row made of a record lives only for the call: its texts are the record's, which stay
      // as long as the window does.
      if (windows_ == nullptr) windows_ = rows_.Read();
      if (window_ == nullptr || next_ == window_->size()) {
        window_ = windows_->Next();
        next_ = 0;
        if (window_ == nullptr) return false;
      }
      batch_.clear();
      taken_ = 0;
      const size_t end = std::min(window_->size(), next_ + kBatchRows);
      window_->ForEach(next_, end, [&](const ResultRow& r) { batch_.push_back(r); });
      next_ = end;
    }
    row = batch_[taken_++];
    return true;
  }
  void RewindRows() override {
    windows_.reset();
    window_ = nullptr;
    next_ = taken_ = 0;
    batch_.clear();
  }

  static constexpr size_t kBatchRows = 256;
  std::unique_ptr<HeldRows> held_;
  const ListRows& rows_;
  std::unique_ptr<RowWindows> windows_;
  const RowRuns* window_ = nullptr;
  size_t next_ = 0;  // the first row of the window not in batch_
  std::vector<ResultRow> batch_;
  size_t taken_ = 0;
};

class ListRecords : public WrittenRecords {
 public:
  ListRecords(RowStream& list, const ListFormat& format) : WrittenRecords(format), list_(list) {}

 private:
  bool NextRow(ResultRow& row) override {
    if (!list_.Next(current_)) return false;
    row = current_.AsResultRow();
    return true;
  }
  void RewindRows() override { list_.Rewind(); }

  RowStream& list_;
  CompareRow current_;
};

ListFormat WithoutHeading(ListFormat format) {
  format.heading = false;
  return format;
}

}  // namespace

std::unique_ptr<ListRowStream> SurveyAsList(const RowRuns& rows, const ListFormat& format) {
  const ListFormat f = WithoutHeading(format);
  // The survey's rows were sorted by the program itself.
  return std::make_unique<ListRowStream>(std::make_unique<SurveyRecords>(rows, f), f, true);
}

std::unique_ptr<ListRowStream> SurveyAsList(const ListRows& rows, const ListFormat& format) {
  const ListFormat f = WithoutHeading(format);
  return std::make_unique<ListRowStream>(std::make_unique<SurveyRecords>(rows, f), f, true);
}

std::unique_ptr<ListRowStream> ListAsList(RowStream& list, const ListFormat& format) {
  const ListFormat f = WithoutHeading(format);
  return std::make_unique<ListRowStream>(std::make_unique<ListRecords>(list, f), f);
}

bool SameListForm(const ListFormat& a, const ListFormat& b) {
  const bool a_sjis = a.encoding == TextEncoding::Cp932, b_sjis = b.encoding == TextEncoding::Cp932;
  return a.form == b.form && (a.form != LineForm::File || a.separator == b.separator) &&
         a_sjis == b_sjis;
}

}  // namespace kova
