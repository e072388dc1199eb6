// The lists of the comparison benchmark (run_compare_bench.sh), and the yardstick it is timed
// against: both lists read once with the program's own list reader.
//
//   compare_bench make ROWS DIR   writes DIR/old.csv and DIR/new.csv, UTF-8 CSV lists of ROWS
//                                 rows in the program's order: new.csv has 1 % of the rows
//                                 changed (size), 0.5 % removed and as many added
//   compare_bench read OLD NEW    reads both lists row by row and prints the numbers of rows

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "core/ordering.h"
#include "core/parallel.h"
#include "export/export_writer.h"
#include "export/list_reader.h"

namespace {

using namespace kova;

constexpr int kFilesPerFolder = 20;

// The path and name of row i: folders of 20 files, a tenth of the names in Japanese.
void RowTexts(uint64_t i, std::string& path, std::string& name) {
  const uint64_t folder = i / kFilesPerFolder;
  path = "/bench/a" + std::to_string(folder % 97) + "/folder" + std::to_string(folder);
  name = (i % 10 == 3 ? "ファイル_" : "file_") + std::to_string(i) + ".dat";
}

void Write(RowTable& table, const std::string& file) {
  SortRows(table.rows(), WorkerBudget());
  std::ofstream out(file, std::ios::binary);
  ExportLayout layout;  // CSV, UTF-8, no heading
  WriteExport(table.rows(), layout, [&](std::string_view b) { out.write(b.data(), b.size()); });
  if (!out) {
    std::fprintf(stderr, "compare_bench: cannot write %s\n", file.c_str());
    std::exit(1);
  }
}

int Make(uint64_t rows, const std::string& dir) {
  std::mt19937_64 random(20261231);
  RowTable old_rows, new_rows;
  std::string path, name;
  const LocalStamp stamp{2026, 11, 30, 12, 0, 0}, later{2026, 12, 31, 12, 0, 0};
  uint64_t added = 0;
  for (uint64_t i = 0; i < rows; ++i) {
    RowTexts(i, path, name);
    const int64_t size = static_cast<int64_t>(random() % 1000000);
    old_rows.Append(path, name, size, 0, stamp);
    const uint64_t roll = random() % 1000;
    if (roll < 5) {  // removed, and one added in its folder
      name.insert(0, "new_");
      new_rows.Append(path, name, size, 0, later);
      ++added;
    } else if (roll < 15) {  // changed
      new_rows.Append(path, name, size + 1, 0, later);
    } else {
      new_rows.Append(path, name, size, 0, stamp);
    }
  }
  Write(old_rows, dir + "/old.csv");
  Write(new_rows, dir + "/new.csv");
  std::printf("%llu rows, %llu removed and added\n", static_cast<unsigned long long>(rows),
              static_cast<unsigned long long>(added));
  return 0;
}

int Read(const char* old_file, const char* new_file) {
  CompareRow row;
  for (const char* file : {old_file, new_file}) {
    OpenedList list = OpenListFile(file, file);
    uint64_t n = 0;
    while (list.rows->Next(row)) ++n;
    std::printf("%s: %llu rows\n", file, static_cast<unsigned long long>(n));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::strcmp(argv[1], "make") == 0) return Make(std::strtoull(argv[2], nullptr, 10), argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "read") == 0) return Read(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "compare_bench: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: compare_bench make ROWS DIR | read OLD NEW\n");
  return 2;
}
