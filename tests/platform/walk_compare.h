#pragma once
// A whole walk through a folder source, as text that two sources can be compared by: the record
// tree with its links, the rows in visiting order, the pumps and the folders passed by.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/survey.h"

namespace kova {

// Counts pumps and clears SearchRunning at the n-th one, when asked.
class WalkHost final : public SurveyHost {
 public:
  Survey* survey = nullptr;
  size_t stop_at = 0;
  size_t pumps = 0;
  std::vector<std::string> rows;
  std::function<void(size_t pump)> on_pump;  // called at every pump, before the count is looked at
  void ProcessMessages() override {
    ++pumps;
    if (on_pump) on_pump(pumps);
    if (pumps == stop_at) survey->SearchRunning = false;
  }
  std::string ExtensionText() override { return ""; }
  void AppendRow(const FF_Rec& r) override { rows.push_back(std::string(r.Path) + "|" + std::string(r.Name)); }
};

// The tree as text: every record in a fixed traversal with the shape of its links.
inline std::string Shape(const FF_Rec* r) {
  std::string out;
  std::vector<const FF_Rec*> stack{r};
  while (!stack.empty()) {
    const FF_Rec* x = stack.back();
    stack.pop_back();
    if (x == nullptr) {
      out += "-;";
      continue;
    }
    out += std::string(x->Path) + "/" + std::string(x->Name) + ":" + std::to_string(x->Size) + ":" +
           std::to_string(x->Attr) + ":" + ToString(x->DateText()) + ToString(x->TimeText()) + ";";
    stack.push_back(x->FileLink);
    stack.push_back(x->FolderLink);
  }
  return out;
}

struct Walked {
  std::string shape;
  std::vector<std::string> rows;
  size_t pumps;
  uint64_t unreadable;
};

inline Walked Walk(FolderSource& source, const std::string& folder, size_t stop_at,
                   std::function<void(size_t)> on_pump = {}) {
  WalkHost host;
  host.on_pump = std::move(on_pump);
  host.stop_at = stop_at;
  Survey survey(source, host);
  host.survey = &survey;
  survey.SearchRunning = true;
  survey.PrepareRoot(folder);
  survey.SetPtr(folder, &survey.RootRec);
  std::string shape = Shape(&survey.RootRec);
  size_t walk_pumps = host.pumps;
  survey.SetListView();
  Walked w{shape, host.rows, walk_pumps, source.UnreadableFolders()};
  survey.FreeTree();
  EXPECT_EQ(survey.LiveRecords(), 0u);
  return w;
}

// A tree of folders of varied fan-out and depth (the same for every run), with files of varied
// sizes and names with and without an extension.
inline void MakeRandomTree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::mt19937 rng(7);
  std::function<void(const fs::path&, int)> make = [&](const fs::path& dir, int depth) {
    fs::create_directories(dir);
    int files = static_cast<int>(rng() % 12);
    for (int f = 0; f < files; ++f)
      std::ofstream(dir / ("f" + std::to_string(f) + (f % 3 ? ".txt" : ""))) << std::string(rng() % 50, 'x');
    int subs = depth < 6 ? static_cast<int>(rng() % 4) : 0;
    for (int s = 0; s < subs; ++s) make(dir / ("d" + std::to_string(s)), depth + 1);
  };
  make(root, 0);
  for (int s = 0; s < 40; ++s) make(root / ("wide" + std::to_string(s)), 3);
}

}  // namespace kova
