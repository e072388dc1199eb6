#include "export/survey_list.h"

#include <optional>
#include <string>

#include "core/text_encoding.h"
#include "export/lines.h"

namespace kova {

namespace {

class SurveyRecords : public RecordSource {
 public:
  SurveyRecords(const RowRuns& rows, const ListFormat& format) : rows_(rows), format_(format) {
    if (format.encoding == TextEncoding::Cp932) encoder_.emplace();
  }

  bool NextRecord(std::string_view& record, uint64_t& number) override {
    if (next_ >= rows_.size()) return false;
    line_.clear();
    rows_.ForEach(next_, next_ + 1, [&](const ResultRow& row) {
      switch (format_.form) {
        case LineForm::File: AppendFileRowLine(row, format_.separator, line_); break;
        case LineForm::Clipboard: AppendClipRowLine(row, line_); break;
        case LineForm::Sheet: AppendSheetRowLine(row, line_); break;
      }
    });
    if (encoder_) encoder_->EncodeTail(line_, 0);
    line_.resize(line_.size() - 2);  // CR LF
    record = line_;
    number = ++next_;
    return true;
  }

  void Rewind() override { next_ = 0; }

  // The survey knows where its names begin: after the path as the line writes it (a CR
  // dropped, each of the row's first four LF a separator, a later one dropped) and a separator.
  size_t NameAt(uint64_t number) const override {
    size_t at = std::string::npos;
    rows_.ForEach(number - 1, number, [&](const ResultRow& row) {
      size_t length = 0;
      int line_feeds = 0;
      for (char b : row.path) {
        if (b == '\r') continue;
        if (b == '\n' && format_.form == LineForm::File && line_feeds++ >= 4) continue;
        ++length;
      }
      at = length + 1;
    });
    return at;
  }

  std::string Describe(uint64_t number) const override {
    std::string text;
    rows_.ForEach(number - 1, number, [&](const ResultRow& row) {
      text.assign(row.path);
      if (text.empty() || text.back() != '/') text += '/';
      text.append(row.name);
    });
    return text;
  }

 private:
  const RowRuns& rows_;
  const ListFormat format_;
  std::optional<Cp932Encoder> encoder_;
  std::string line_;
  size_t next_ = 0;
};

}  // namespace

std::unique_ptr<ListRowStream> SurveyAsList(const RowRuns& rows, const ListFormat& format) {
  ListFormat as_written = format;
  as_written.heading = false;
  return std::make_unique<ListRowStream>(std::make_unique<SurveyRecords>(rows, as_written),
                                         as_written);
}

}  // namespace kova
