#include "export/export_writer.h"

#include <string>

#include "core/text_encoding.h"

namespace kova {

namespace {

constexpr size_t kPiece = 1 << 20;

class LineEncoder {
 public:
  explicit LineEncoder(TextEncoding e) : encoding_(e) {}

  // Moves `line` (UTF-8) into `out` in the target encoding; true when "?" had to stand in.
  bool Put(const std::string& line, std::string& out) {
    if (encoding_ != TextEncoding::Cp932) {
      out += line;
      return false;
    }
    return cp932_.Append(line, out);
  }

 private:
  TextEncoding encoding_;
  Cp932Encoder cp932_;
};

}  // namespace

ExportStats WriteExport(const std::vector<ResultRow>& rows, const ExportLayout& layout,
                        const ByteSink& sink) {
  ExportStats stats;
  LineEncoder encoder(layout.encoding);
  std::string out, line;
  out.reserve(kPiece + 4096);
  if (layout.encoding == TextEncoding::Utf8Bom) out += "\xEF\xBB\xBF";
  const char separator = layout.form == LineForm::Clipboard ? '\t' : layout.separator;
  if (layout.heading != nullptr) {
    if (layout.form == LineForm::Sheet)
      AppendSheetHeadingLine(*layout.heading, line);
    else
      AppendHeadingLine(*layout.heading, separator, line);
    stats.substituted_lines += encoder.Put(line, out);
  }
  for (const ResultRow& row : rows) {
    line.clear();
    switch (layout.form) {
      case LineForm::File: AppendFileRowLine(row, separator, line); break;
      case LineForm::Clipboard: AppendClipRowLine(row, line); break;
      case LineForm::Sheet: AppendSheetRowLine(row, line); break;
    }
    stats.substituted_lines += encoder.Put(line, out);
    ++stats.rows;
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
  }
  if (!out.empty()) sink(out);
  return stats;
}

}  // namespace kova
