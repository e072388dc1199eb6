#pragma once
// Reads a record tree back as a table of links, so tests can compare a walk's tree link for link.

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/ff_rec.h"

namespace kova::test {

// A record's label: a file record's name; a folder record's last path element; "-" for none.
inline std::string Label(const FF_Rec* r) {
  if (r == nullptr) return "-";
  if (!r->Name.empty()) return std::string(r->Name);
  std::string_view p = r->Path;
  size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

struct Links {
  std::string file_link;
  std::string folder_link;
  friend bool operator==(const Links&, const Links&) = default;
};

// Every record reachable from `root` (the root itself labelled "Root"), with its two links.
inline std::map<std::string, Links> LinkTable(const FF_Rec& root) {
  std::map<std::string, Links> table;
  table["Root"] = {Label(root.FileLink), Label(root.FolderLink)};
  std::vector<const FF_Rec*> todo{root.FileLink, root.FolderLink};
  while (!todo.empty()) {
    const FF_Rec* r = todo.back();
    todo.pop_back();
    if (r == nullptr) continue;
    table[Label(r)] = {Label(r->FileLink), Label(r->FolderLink)};
    todo.push_back(r->FileLink);
    todo.push_back(r->FolderLink);
  }
  return table;
}

// Number of records reachable from `root`, the root not counted.
inline size_t CountRecords(const FF_Rec& root) {
  size_t n = 0;
  std::vector<const FF_Rec*> todo{root.FileLink, root.FolderLink};
  while (!todo.empty()) {
    const FF_Rec* r = todo.back();
    todo.pop_back();
    if (r == nullptr) continue;
    ++n;
    todo.push_back(r->FileLink);
    todo.push_back(r->FolderLink);
  }
  return n;
}

inline void PrintTo(const Links& l, std::ostream* os) {
  *os << "{FileLink " << l.file_link << ", FolderLink " << l.folder_link << "}";
}

}  // namespace kova::test
