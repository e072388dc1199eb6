/*
 * Turns each difference into thirteen texts, joins them into one line and gathers the encoded
 * lines in a buffer that goes to the sink in pieces. WriteDifferences drives a DifferenceWriter
 * through the whole list: the constructor puts the mark and heading in the buffer, Add() appends a
 * line, and Finish() must come last, since the destructor hands nothing on.
 */
#include "export/difference_lines.h"

#include <optional>

#include "core/text_encoding.h"
#include "export/lines.h"

namespace kova {

std::vector<std::string> DifferenceHeading(const HeadingTexts& heads) {
  std::vector<std::string> h{"種別"};
  h.insert(h.end(), heads.begin(), heads.end());
  h.push_back("変更点");
  // Index 1, the name, is skipped, so the count is 1 + 6 + 1 + 5 = 13, in the order
  // DifferenceFields fills.
  for (int i : {0, 2, 3, 4, 5}) h.push_back("元の" + heads[i]);
  return h;
}

std::vector<std::string> DifferenceFields(const Difference& d) {
  std::vector<std::string> f;
  f.reserve(kDifferenceFields);
  f.emplace_back(DifferenceWord(d.kind));
  const ResultRow row = d.row.AsResultRow();
  for (int c = 0; c < kColumnCount; ++c) f.push_back(row.Text(static_cast<Column>(c)));
  const bool has_old = d.kind == DifferenceKind::Changed || d.kind == DifferenceKind::Moved;
  f.push_back(has_old ? ChangedWords(d.changed) : std::string());
  if (has_old) {
    const ResultRow old = d.old.AsResultRow();
    // A changed row leaves the old folder blank but keeps its place, so the later columns stay
    // aligned.
    f.push_back(d.kind == DifferenceKind::Moved ? old.Text(Column::Path) : std::string());
    for (Column c : {Column::Size, Column::Attributes, Column::Date, Column::Time})
      f.push_back(old.Text(c));
  } else {
    // Pads the eight texts so far to thirteen with empty ones.
    f.resize(kDifferenceFields);
  }
  return f;
}

void AppendDifferenceLine(const std::vector<std::string>& fields, const ExportLayout& layout,
                          std::string& out) {
  const char sep = layout.form == LineForm::Clipboard ? '\t'
                   : layout.form == LineForm::Sheet   ? ','
                                                      : layout.separator;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += sep;
    if (layout.form == LineForm::Sheet) {
      AppendSheetTextField(fields[i], out);
      continue;
    }
    for (char b : fields[i]) {
      if (b == '\r') continue;
      // A line feed in a name thus adds a column to its line.
      out += b == '\n' ? sep : b;
    }
  }
  if (layout.form == LineForm::Clipboard) out += '\t';
  out += "\r\n";
}

// The sink is held by reference and must outlive the writer. The encoder is made before the
// heading, which Line() already encodes.
DifferenceWriter::DifferenceWriter(const ExportLayout& layout, const ByteSink& sink)
    : layout_(layout), sink_(sink) {
  if (layout.encoding == TextEncoding::Cp932) encoder_.emplace();
  if (layout.encoding == TextEncoding::Utf8Bom) out_ += "\xEF\xBB\xBF";
  if (layout.heading != nullptr) Line(DifferenceHeading(*layout.heading));
}

DifferenceWriter::~DifferenceWriter() = default;

void DifferenceWriter::Line(const std::vector<std::string>& fields) {
  const size_t from = out_.size();
  AppendDifferenceLine(fields, layout_, out_);
  // Only the new line is encoded: the bytes before `from` are already Shift-JIS.
  if (encoder_ && encoder_->EncodeTail(out_, from)) ++stats_.substituted_lines;
  // Checked after a whole line, so no piece splits one.
  if (out_.size() >= (1 << 20)) {
    sink_(out_);
    out_.clear();
  }
}

void DifferenceWriter::Add(const Difference& d) {
  Line(DifferenceFields(d));
  ++stats_.rows;
}

ExportStats DifferenceWriter::Finish() {
  if (!out_.empty()) sink_(out_);
  out_.clear();
  return stats_;
}

ExportStats WriteDifferences(const std::vector<Difference>& differences, const ExportLayout& layout,
                             const ByteSink& sink) {
  DifferenceWriter writer(layout, sink);
  for (const Difference& d : differences) writer.Add(d);
  return writer.Finish();
}

}  // namespace kova
