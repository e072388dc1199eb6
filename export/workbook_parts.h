#pragma once
// The small parts of a workbook's package: what it holds, how its parts relate, its document
// properties and its styles. The sheets themselves are written by the workbook writer.

#include <cstdint>
#include <string>
#include <vector>

namespace kova {

struct PackageFacts {
  size_t sheets = 1;
  std::string folder;   // the surveyed folder (raw bytes), the document's title
  std::string program;  // this program and its version (raw bytes)
  // The last row of each sheet's auto-filter, when the sheets have a heading row; empty: none.
  std::vector<uint64_t> filter_rows;
};

struct PackagePart {
  std::string name;
  std::string xml;
};

// [Content_Types].xml, _rels/.rels, docProps/app.xml and core.xml, xl/workbook.xml, its
// relationships and xl/styles.xml, in the order of the package.
std::vector<PackagePart> PackageParts(const PackageFacts& facts);

// The name of sheet `n` (from 1) in the package.
std::string SheetPartName(size_t n);

}  // namespace kova
