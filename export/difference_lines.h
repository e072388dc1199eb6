#pragma once
// The lines of a comparison's output, in the forms and encodings of the exports: the kind of
// difference (追加 / 削除 / 変更 / 移動), the row's six fields, which values changed, then the old
// folder, size, attributes, date and time (for 変更 and 移動; empty for the others).

#include <optional>
#include <string>
#include <vector>

#include "core/compare.h"
#include "core/text_encoding.h"
#include "export/export_writer.h"

namespace kova {

inline constexpr int kDifferenceFields = 13;

// The heading of the output: 種別, the six heading texts, 変更点, then 元の and the texts of
// the folder, size, attributes, date and time.
std::vector<std::string> DifferenceHeading(const HeadingTexts& heads);

// The thirteen texts of a difference, in UTF-8, as the window's table and the lines show them.
std::vector<std::string> DifferenceFields(const Difference& d);

// One line in the layout's form (its encoding is not applied), with its CR LF. In the CSV and
// TXT forms nothing is quoted: a CR in a path or name is dropped and a LF becomes a separator,
// as in their row lines.
void AppendDifferenceLine(const std::vector<std::string>& fields, const ExportLayout& layout,
                          std::string& out);

// The output as the differences come: byte-order mark and heading line (when layout.heading is
// set: the six heading texts) first, then one line per difference, in the layout's encoding,
// handed to `sink` in pieces; Finish() hands on the rest.
class DifferenceWriter {
 public:
  DifferenceWriter(const ExportLayout& layout, const ByteSink& sink);
  ~DifferenceWriter();
  void Add(const Difference& d);
  ExportStats Finish();

 private:
  void Line(const std::vector<std::string>& fields);

  const ExportLayout layout_;
  const ByteSink& sink_;
  std::optional<Cp932Encoder> encoder_;
  std::string out_;
  ExportStats stats_;
};

// The whole output: byte-order mark, heading line (when layout.heading is set: the six heading
// texts), one line per difference, in the layout's encoding, handed to `sink` in pieces.
ExportStats WriteDifferences(const std::vector<Difference>& differences, const ExportLayout& layout,
                             const ByteSink& sink);

}  // namespace kova
