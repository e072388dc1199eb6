// order_write_bench: the ordering and the writing of kova-cli's rows, timed apart from the walk,
// on one thread and on several, UTF-8 against Shift-JIS.
//
//   order_write_bench [--rounds N] [--workers N,N,...] [--only sort|write] TREE
//   order_write_bench [--rounds N] [--workers N,N,...] [--only sort|write] --rows N [--big-folder N]
//
// With TREE, the tree is surveyed once as kova-cli surveys it, and its rows are kept in the
// order the walk appended them. With --rows, N synthetic rows shaped like those of the bench
// trees (about 20 a folder, mostly Japanese names), of which --big-folder N (default none) lie
// in one folder. Each round then times, on copies of those rows, for each thread count of
// --workers (default: 1 and the worker budget):
//
//   sort     SortRows
//   utf-8    WriteExport of the sorted rows as CSV in UTF-8, into a file in a temporary folder
//   cp932    the same in Shift-JIS
//
// --only leaves out the writing or the sort (the rows are then sorted once, untimed). The best
// and the median of the rounds are printed. Target: Shift-JIS writing at most 1.5 times UTF-8
// writing of the same rows on each thread count, compared by the best round. The exit status
// is 1 when the target is missed. Every sort must give the same order, and every write the
// same bytes as the first write of its encoding, or the benchmark stops.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/local_stamp.h"
#include "core/ordering.h"
#include "core/parallel.h"
#include "core/result_row.h"
#include "core/survey.h"
#include "export/export_writer.h"
#include "platform/parallel_folder_source.h"

namespace {

using namespace kova;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "order_write_bench: %s\n", why.c_str());
  std::exit(2);
}

double Seconds(const std::function<void()>& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class TableHost final : public SurveyHost {
 public:
  explicit TableHost(RowTable& rows) : rows_(rows) {}
  void ProcessMessages() override {}
  std::string ExtensionText() override { return {}; }
  void AppendRow(const FF_Rec& rec) override { rows_.Append(rec); }

 private:
  RowTable& rows_;
};

void SurveyTree(const std::string& tree, RowTable& rows) {
  ParallelFolderSource source;
  TableHost host(rows);
  Survey survey(source, host);
  survey.PrepareRoot(tree);
  survey.SearchRunning = true;
  survey.SetPtr(tree, &survey.RootRec);
  rows.rows().reserve(survey.FileRecordsMade());
  survey.SetListView();
}

void SyntheticRows(size_t n, size_t big, RowTable& rows) {
  static const char* const kWords[] = {"請求書", "ダウンロード", "資料", "議事録", "写真",
                                       "report", "見積書", "backup", "設計", "旧版"};
  static const char* const kExts[] = {".txt", ".docx", ".xlsx", ".pdf", ".jpg", ".csv", ".h"};
  std::string folder, name;
  uint64_t mix = 88172645463325252ULL;
  auto next = [&] {
    mix ^= mix << 13;
    mix ^= mix >> 7;
    mix ^= mix << 17;
    return mix;
  };
  for (size_t i = 0; i < n; ++i) {
    const bool in_big = i < big;
    if (in_big) {
      folder = "/srv/share/bench/tree/big folder";
    } else if (i % 20 == 0) {
      folder = "/srv/share/bench/tree";
      for (uint64_t level = 0, k = next(); level < 1 + k % 5; ++level, k /= 7)
        folder += "/d" + std::to_string(k % 97) + "_" + kWords[(k / 97 + level) % 10];
    }
    const uint64_t r = next();
    name = " (" + std::to_string(r % 1000003) + ") " + kWords[r % 10] + kExts[(r / 10) % 7];
    LocalStamp st{static_cast<uint16_t>(2000 + r % 25), static_cast<uint8_t>(1 + r % 12),
                  static_cast<uint8_t>(1 + r % 28), static_cast<uint8_t>(r % 24),
                  static_cast<uint8_t>(r % 60), static_cast<uint8_t>((r / 60) % 60)};
    rows.Append(folder, name, static_cast<int64_t>(r % 10000019), r % 11 == 0 ? 1u : 0u, st);
  }
}

struct Figures {
  std::vector<double> runs;
  double Best() const { return *std::min_element(runs.begin(), runs.end()); }
  double Median() const {
    std::vector<double> v = runs;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

std::string WriteFile(const std::vector<ResultRow>& rows, TextEncoding e, unsigned workers,
                      const std::string& path, double& seconds, bool keep) {
  ExportLayout layout;
  layout.encoding = e;
  std::string kept;
  // The last round's file goes first, outside the timing: truncating it would free its cached
  // pages inside the measured time (5 to 35 ms for 37 MB here), which is no part of writing.
  unlink(path.c_str());
  seconds = Seconds([&] {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Die("cannot write " + path);
    WriteExport(
        rows, layout,
        [&](std::string_view b) {
          if (keep) kept.append(b);
          while (!b.empty()) {
            ssize_t n = write(fd, b.data(), b.size());
            if (n <= 0) Die("write failed");
            b.remove_prefix(static_cast<size_t>(n));
          }
        },
        workers);
    close(fd);
  });
  return kept;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::vector<unsigned> counts;
  std::string only;
  size_t synthetic = 0, big = 0;
  std::string tree;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die(a + " needs a value");
      return argv[++i];
    };
    if (a == "--rounds") {
      rounds = std::atoi(value().c_str());
    } else if (a == "--workers") {
      const std::string list = value();
      for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        const int n = std::atoi(list.substr(at, comma - at).c_str());
        if (n < 1) Die("--workers needs positive numbers");
        counts.push_back(static_cast<unsigned>(n));
        at = comma + 1;
      }
    } else if (a == "--only") {
      only = value();
      if (only != "sort" && only != "write") Die("--only takes sort or write");
    } else if (a == "--rows") {
      synthetic = std::strtoull(value().c_str(), nullptr, 10);
    } else if (a == "--big-folder") {
      big = std::strtoull(value().c_str(), nullptr, 10);
    } else if (a == "-h" || a == "--help") {
      std::puts("usage: order_write_bench [--rounds N] [--workers N,N,...] [--only sort|write] "
                "TREE | --rows N [--big-folder N]");
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      Die("unknown option " + a);
    } else {
      tree = a;
    }
  }
  if (rounds < 1) Die("--rounds needs a positive number");
  if (tree.empty() == (synthetic == 0)) Die("give TREE or --rows N");
  if (counts.empty()) {
    counts.push_back(1);
    if (WorkerBudget() > 1) counts.push_back(WorkerBudget());
  }
  const bool time_sort = only != "write", time_write = only != "sort";

  PrepareLocalTime();
  RowTable table;
  if (!tree.empty())
    SurveyTree(tree, table);
  else
    SyntheticRows(synthetic, std::min(big, synthetic), table);
  const std::vector<ResultRow>& appended = table.rows();
  std::printf("%zu rows%s%s\n", appended.size(), tree.empty() ? " (synthetic)" : " of ",
              tree.c_str());

  const fs::path dir = fs::temp_directory_path() / ("order_write_bench." + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string out = (dir / "rows.csv").string();

  const size_t k = counts.size();
  std::vector<Figures> sorts(k), utf(k), sjis(k);
  std::vector<ResultRow> sorted;
  if (!time_sort) {
    sorted = appended;
    SortRows(sorted);
  }
  std::string utf8_bytes, sjis_bytes;
  auto same_order = [](const std::vector<ResultRow>& x, const std::vector<ResultRow>& y) {
    for (size_t i = 0; i < x.size(); ++i)
      if (x[i].path != y[i].path || x[i].name != y[i].name || x[i].size != y[i].size ||
          x[i].attr != y[i].attr || !(x[i].stamp == y[i].stamp))
        return false;
    return true;
  };
  for (int r = 0; r < rounds; ++r) {
    std::fprintf(stderr, "round %d of %d\n", r + 1, rounds);
    if (time_sort) {
      for (size_t w = 0; w < k; ++w) {
        std::vector<ResultRow> rows = appended;
        sorts[w].runs.push_back(Seconds([&] { SortRows(rows, counts[w]); }));
        if (sorted.empty())
          sorted = std::move(rows);
        else if (!same_order(rows, sorted))
          Die("the sort on " + std::to_string(counts[w]) + " threads gives another order");
      }
    }
    if (!time_write) continue;
    const bool first = r == 0;
    for (size_t w = 0; w < k; ++w) {
      double s = 0;
      std::string b = WriteFile(sorted, TextEncoding::Utf8, counts[w], out, s, first);
      utf[w].runs.push_back(s);
      if (first && w == 0) utf8_bytes = std::move(b);
      else if (first && b != utf8_bytes) Die("UTF-8 bytes differ between thread counts");
      b = WriteFile(sorted, TextEncoding::Cp932, counts[w], out, s, first);
      sjis[w].runs.push_back(s);
      if (first && w == 0) sjis_bytes = std::move(b);
      else if (first && b != sjis_bytes) Die("Shift-JIS bytes differ between thread counts");
    }
  }
  fs::remove_all(dir);

  std::printf("best and median of %d rounds, seconds (best per million rows)\n", rounds);
  const double per = 1e6 / static_cast<double>(std::max<size_t>(1, appended.size()));
  auto line = [&](const std::string& what, unsigned threads, const Figures& f) {
    const std::string label = what + ", " + std::to_string(threads) +
                              (threads == 1 ? " thread" : " threads");
    std::printf("  %-26s %8.3f %8.3f   (%.3f)\n", label.c_str(), f.Best(), f.Median(),
                f.Best() * per);
  };
  if (time_sort)
    for (size_t w = 0; w < k; ++w) line("sort", counts[w], sorts[w]);
  bool met = true;
  if (time_write) {
    for (size_t w = 0; w < k; ++w) line("write utf-8", counts[w], utf[w]);
    for (size_t w = 0; w < k; ++w) line("write cp932", counts[w], sjis[w]);
    for (size_t w = 0; w < k; ++w) {
      const double ratio = sjis[w].Best() / utf[w].Best();
      std::printf("Shift-JIS / UTF-8 writing, %2u thread%s: %.2f  (target <= 1.5: %s)\n",
                  counts[w], counts[w] == 1 ? " " : "s", ratio, ratio <= 1.5 ? "met" : "MISSED");
      met = met && ratio <= 1.5;
    }
  }
  return met ? 0 : 1;
}
