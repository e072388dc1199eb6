#include "export/difference_lines.h"

#include <optional>

#include "core/text_encoding.h"
#include "export/lines.h"

namespace kova {

std::vector<std::string> DifferenceHeading(const HeadingTexts& heads) {
  std::vector<std::string> h{"種別"};
  h.insert(h.end(), heads.begin(), heads.end());
  h.push_back("変更点");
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
    f.push_back(d.kind == DifferenceKind::Moved ? old.Text(Column::Path) : std::string());
    for (Column c : {Column::Size, Column::Attributes, Column::Date, Column::Time})
      f.push_back(old.Text(c));
  } else {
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
      out += b == '\n' ? sep : b;
    }
  }
  if (layout.form == LineForm::Clipboard) out += '\t';
  out += "\r\n";
}

ExportStats WriteDifferences(const std::vector<Difference>& differences, const ExportLayout& layout,
                             const ByteSink& sink) {
  ExportStats stats;
  std::optional<Cp932Encoder> encoder;
  if (layout.encoding == TextEncoding::Cp932) encoder.emplace();
  std::string out;
  if (layout.encoding == TextEncoding::Utf8Bom) out += "\xEF\xBB\xBF";
  auto add = [&](const std::vector<std::string>& fields) {
    const size_t from = out.size();
    AppendDifferenceLine(fields, layout, out);
    if (encoder && encoder->EncodeTail(out, from)) ++stats.substituted_lines;
    if (out.size() >= (1 << 20)) {
      sink(out);
      out.clear();
    }
  };
  if (layout.heading != nullptr) {
    // The heading line of the sheet form follows its own rules in AppendDifferenceLine too.
    add(DifferenceHeading(*layout.heading));
  }
  for (const Difference& d : differences) {
    add(DifferenceFields(d));
    ++stats.rows;
  }
  if (!out.empty()) sink(out);
  return stats;
}

}  // namespace kova
