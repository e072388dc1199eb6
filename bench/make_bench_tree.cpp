// make_bench_tree: builds the folder tree the survey benchmarks walk.
//
// The tree is made of sparse files (ftruncate only), so even a tree of several terabytes of
// apparent size costs inodes and no data blocks. Everything about it (folder shape, names, sizes,
// modification times) follows from the seed alone: each folder draws from its own random stream,
// so the tree is the same whichever thread happens to create which folder.
//
//   make_bench_tree [--files N] [--folders N] [--depth N] [--seed N] [--jobs N] PATH
//   make_bench_tree --one-folder N [--seed N] [--jobs N] PATH
//
// The first form makes about N files spread over N folders at depths 1 to --depth below PATH
// (PATH itself holds files too). The second makes N files directly in PATH, for the walk of one
// huge folder. PATH is created; it must not exist yet or be an empty folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// --- deterministic random numbers -----------------------------------------------------------
// Our own generator and range mapping: the standard distributions differ between libraries,
// and the tree must be the same everywhere for a given seed.

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

__extension__ typedef unsigned __int128 Wide;

class Random {
 public:
  Random(uint64_t seed, uint64_t stream) {
    uint64_t s = seed ^ (stream * 0xd1b54a32d192ed03ULL);
    for (auto& word : state_) word = SplitMix(s);
  }

  uint64_t Next() {  // xoshiro256**
    uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

  // A number in [0, n).
  uint64_t Below(uint64_t n) {
    return static_cast<uint64_t>((static_cast<Wide>(Next()) * n) >> 64);
  }

  // True with the given chance in a thousand.
  bool PerMille(unsigned chance) { return Below(1000) < chance; }

  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t state_[4];
};

// --- names ----------------------------------------------------------------------------------
// Words and extensions hold no digits: the only digits in a name are its serial number, which
// is unique within the folder, so no two names in a folder can come out equal.

constexpr const char* kAsciiWords[] = {
    "report", "data", "IMG", "backup", "draft", "Invoice", "notes", "summary", "build", "log",
    "README", "config", "photo", "scan", "Minutes", "budget", "old", "final", "test", "archive"};
constexpr const char* kJapaneseWords[] = {
    "議事録", "写真", "見積書", "請求書", "報告書", "資料", "設定", "バックアップ", "打合せメモ",
    "ﾃｽﾄﾃﾞｰﾀ", "ｶﾀﾛｸﾞ", "新しいフォルダー", "会議", "予算案", "東京支店", "顧客一覧", "ダウンロード",
    "作業用", "名簿", "～旧版～"};
constexpr const char* kBlankWords[] = {
    "new report", "コピー ～ 資料", "My Documents", "final version", "第 回 会議", "copy of data",
    "写真 整理済み", "to do", "見積 (控え)", "Program Files"};
constexpr const char* kExtensions[] = {
    ".txt", ".TXT", ".Txt", ".csv", ".CSV", ".jpg", ".JPG", ".png", ".pdf", ".docx", ".xlsx",
    ".log", ".tar.gz", ".bak", ".html", ".cpp", ".h", ".json", ".zip", ".old", "", ""};
constexpr const char* kFolderAscii[] = {"src", "docs", "Photos", "work", "tmp", "Projects",
                                        "archive", "lib", "include", "share", "Music", "misc"};
constexpr const char* kFolderJapanese[] = {"プロジェクト", "写真", "資料", "経理", "ﾃﾞｰﾀ",
                                           "営業部", "保存用", "旧データ", "個人", "共有"};
constexpr const char* kFolderBlank[] = {"New Folder", "新しい フォルダー", "Old Stuff",
                                        "営業 資料", "Shared Files"};

std::string Serial(Random& rng, uint64_t n) {
  char buf[32];
  switch (rng.Below(3)) {
    case 0: std::snprintf(buf, sizeof buf, "%" PRIu64, n); break;
    case 1: std::snprintf(buf, sizeof buf, "%04" PRIu64, n); break;
    default: std::snprintf(buf, sizeof buf, "(%" PRIu64 ")", n); break;
  }
  return buf;
}

std::string FileName(Random& rng, uint64_t serial) {
  std::string name;
  if (rng.PerMille(10)) name += '.';  // a hidden file now and then
  unsigned style = static_cast<unsigned>(rng.Below(100));
  if (style < 45) {
    name += rng.Pick(kAsciiWords);
    name += rng.PerMille(500) ? "_" : "-";
    name += Serial(rng, serial);
  } else if (style < 80) {
    name += rng.Pick(kJapaneseWords);
    name += rng.PerMille(300) ? "_" : "";
    name += Serial(rng, serial);
  } else if (style < 97) {
    name += rng.Pick(kBlankWords);
    name += ' ';
    name += Serial(rng, serial);
  } else if (style < 99) {
    name += ' ';  // a leading blank
    name += Serial(rng, serial);
    name += ' ';
    name += rng.Pick(kJapaneseWords);
  } else {
    name += rng.Pick(kAsciiWords);
    name += Serial(rng, serial);
    name += "  ";  // trailing blanks, before and without an extension
    if (rng.PerMille(500)) return name;
  }
  name += rng.Pick(kExtensions);
  return name;
}

std::string FolderName(Random& rng, uint64_t serial) {
  std::string name;
  if (rng.PerMille(15)) name += '.';
  unsigned style = static_cast<unsigned>(rng.Below(10));
  if (style < 5) {
    name += rng.Pick(kFolderAscii);
  } else if (style < 8) {
    name += rng.Pick(kFolderJapanese);
  } else {
    name += rng.Pick(kFolderBlank);
    name += ' ';
  }
  name += Serial(rng, serial);
  return name;
}

// --- sizes and times --------------------------------------------------------------------------

uint64_t FileSize(Random& rng) {
  if (rng.PerMille(30)) return 0;
  if (rng.PerMille(1)) return (uint64_t{4} << 30) + rng.Below(uint64_t{12} << 30);  // over 4 GiB
  // Log-uniform from 1 byte to 256 MiB: mostly small files, some large ones.
  unsigned bits = static_cast<unsigned>(rng.Below(29));
  uint64_t low = uint64_t{1} << bits;
  return low + rng.Below(low);
}

timespec FileTime(Random& rng) {
  // 2001-01-01 to the end of 2025, any second (odd ones included) and any nanosecond.
  constexpr int64_t kFrom = 978307200;
  constexpr int64_t kTo = 1767225600;
  timespec t{};
  t.tv_sec = static_cast<time_t>(kFrom + static_cast<int64_t>(rng.Below(kTo - kFrom)));
  t.tv_nsec = static_cast<long>(rng.Below(1000000000));
  return t;
}

// --- the plan ---------------------------------------------------------------------------------

struct Folder {
  std::string path;
  uint64_t files = 0;
  // Sub-folders are numbered 0 to children - 1 and files from children on: the two share the
  // folder's names, so they share its serial numbers too.
  uint64_t children = 0;
};

// Folders in creation order: parents before their children. Index 0 is the root.
std::vector<Folder> PlanFolders(const std::string& root, uint64_t folder_count, unsigned depth,
                                uint64_t seed) {
  Random rng(seed, 0);
  // Deeper levels hold more folders, as real trees do; every level from 1 to depth gets some.
  std::vector<uint64_t> weight(depth + 1, 0), at_depth(depth + 1, 0);
  uint64_t total_weight = 0;
  for (unsigned d = 1; d <= depth; ++d) {
    weight[d] = uint64_t{d} * d * (depth + 1 - d);
    total_weight += weight[d];
  }
  uint64_t planned = 0;
  if (folder_count < depth) {
    // Too few to fill every level: one chain as deep as they reach.
    for (unsigned d = 1; d <= folder_count; ++d) at_depth[d] = 1;
  } else {
    for (unsigned d = 1; d <= depth; ++d) {
      at_depth[d] = std::max<uint64_t>(folder_count * weight[d] / total_weight, 1);
      planned += at_depth[d];
    }
    // Rounding leftovers go to the middle level, which has room for them.
    if (planned < folder_count) at_depth[(depth + 1) / 2] += folder_count - planned;
  }

  std::vector<Folder> folders;
  folders.push_back({root, 0});
  size_t level_begin = 0, level_end = 1;  // the folders of the level above
  for (unsigned d = 1; d <= depth && at_depth[d] > 0; ++d) {
    size_t first = folders.size();
    for (uint64_t i = 0; i < at_depth[d]; ++i) {
      size_t parent = level_begin + rng.Below(level_end - level_begin);
      std::string path = folders[parent].path + "/" + FolderName(rng, folders[parent].children++);
      folders.push_back({std::move(path), 0});
    }
    level_begin = first;
    level_end = folders.size();
  }
  return folders;
}

void SpreadFiles(std::vector<Folder>& folders, uint64_t file_count, uint64_t seed) {
  Random rng(seed, 1);
  // Most files land anywhere; some crowd into a few busy folders, so folder sizes vary widely.
  uint64_t busy = std::max<uint64_t>(folders.size() / 100, 1);
  for (uint64_t i = 0; i < file_count; ++i) {
    uint64_t index = rng.PerMille(150) ? rng.Below(busy) * 97 % folders.size()
                                       : rng.Below(folders.size());
    ++folders[index].files;
  }
}

// --- making it --------------------------------------------------------------------------------

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "make_bench_tree: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

struct Totals {
  std::atomic<uint64_t> files{0};
  std::atomic<uint64_t> bytes{0};
};

// One batch of files for one folder, drawn from its own random stream. A huge folder is split
// into several batches with their own serial ranges, so several threads can fill it.
struct Batch {
  const std::string* folder;
  uint64_t count;
  uint64_t first_serial;
  uint64_t stream;
};

void MakeFiles(const Batch& batch, uint64_t seed, Totals& totals) {
  const std::string& path = *batch.folder;
  int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) Fail("open " + path);
  Random rng(seed, batch.stream);
  uint64_t bytes = 0;
  for (uint64_t k = 0; k < batch.count; ++k) {
    std::string name = FileName(rng, batch.first_serial + k);
    uint64_t size = FileSize(rng);
    timespec times[2] = {FileTime(rng), {}};
    times[1] = times[0];
    mode_t mode = rng.PerMille(20) ? 0444 : 0644;  // a few read-only files
    int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) Fail("create " + path + "/" + name);
    if (size > 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) Fail("size " + name);
    if (futimens(fd, times) != 0) Fail("time " + name);
    close(fd);
    bytes += size;
  }
  close(dir);
  totals.files += batch.count;
  totals.bytes += bytes;
}

void MakeFolders(const std::vector<Folder>& folders) {
  for (size_t i = 1; i < folders.size(); ++i) {
    if (mkdir(folders[i].path.c_str(), 0755) != 0) Fail("mkdir " + folders[i].path);
  }
}

// Last, once nothing more is created in them, so a folder's time is as fixed as its files'.
void DateFolders(const std::vector<Folder>& folders, uint64_t seed) {
  Random rng(seed, 1ULL << 63);
  for (const Folder& folder : folders) {
    timespec times[2] = {FileTime(rng), {}};
    times[1] = times[0];
    if (utimensat(AT_FDCWD, folder.path.c_str(), times, 0) != 0) Fail("time " + folder.path);
  }
}

void RunBatches(const std::vector<Batch>& batches, uint64_t seed, unsigned jobs, Totals& totals) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < batches.size();) MakeFiles(batches[i], seed, totals);
  };
  std::vector<std::thread> threads;
  for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
}

void PrepareRoot(const std::string& root) {
  if (mkdir(root.c_str(), 0755) == 0) return;
  if (errno != EEXIST) Fail("mkdir " + root);
  DIR* d = opendir(root.c_str());
  if (!d) Fail("open " + root);
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      std::fprintf(stderr, "make_bench_tree: %s is not empty; give a new or empty folder\n",
                   root.c_str());
      std::exit(1);
    }
  }
  closedir(d);
}

[[noreturn]] void Usage(int status) {
  std::fprintf(status ? stderr : stdout,
               "usage: make_bench_tree [--files N] [--folders N] [--depth N] [--seed N] [--jobs N] PATH\n"
               "       make_bench_tree --one-folder N [--seed N] [--jobs N] PATH\n"
               "Makes a tree of sparse files at PATH (new or empty), the same for the same seed.\n"
               "Defaults: --files 300000 --folders 15000 --depth 8 --seed 1 --jobs 8.\n"
               "--one-folder N makes N files directly in PATH instead.\n");
  std::exit(status);
}

uint64_t Number(const char* option, const char* text) {
  char* end = nullptr;
  errno = 0;
  unsigned long long n = text ? std::strtoull(text, &end, 10) : 0;
  if (!text || !*text || *end || errno || text[0] == '-') {
    std::fprintf(stderr, "make_bench_tree: %s needs a whole number\n", option);
    Usage(2);
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t files = 300000, folder_count = 15000, seed = 1, one_folder = 0;
  uint64_t depth = 8, jobs = 8;
  bool one_folder_mode = false;
  std::string root;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "-h" || arg == "--help") Usage(0);
    else if (arg == "--files") files = Number(argv[i], value), ++i;
    else if (arg == "--folders") folder_count = Number(argv[i], value), ++i;
    else if (arg == "--depth") depth = Number(argv[i], value), ++i;
    else if (arg == "--seed") seed = Number(argv[i], value), ++i;
    else if (arg == "--jobs") jobs = Number(argv[i], value), ++i;
    else if (arg == "--one-folder") one_folder = Number(argv[i], value), one_folder_mode = true, ++i;
    else if (!arg.empty() && arg[0] == '-') Usage(2);
    else if (root.empty()) root = arg;
    else Usage(2);
  }
  if (root.empty()) Usage(2);
  if (depth < 1 || depth > 64) {
    std::fprintf(stderr, "make_bench_tree: --depth must be 1 to 64\n");
    return 2;
  }
  jobs = std::clamp<uint64_t>(jobs, 1, 256);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  PrepareRoot(root);

  std::vector<Folder> folders;
  std::vector<Batch> batches;
  if (one_folder_mode) {
    folders.push_back({root, one_folder});
    constexpr uint64_t kBatch = 10000;
    for (uint64_t first = 0; first < one_folder; first += kBatch) {
      batches.push_back({&folders[0].path, std::min(kBatch, one_folder - first), first,
                         2 + first / kBatch});
    }
  } else {
    folders = PlanFolders(root, folder_count, static_cast<unsigned>(depth), seed);
    SpreadFiles(folders, files, seed);
    MakeFolders(folders);
    for (size_t i = 0; i < folders.size(); ++i) {
      const Folder& f = folders[i];
      if (f.files > 0) batches.push_back({&f.path, f.files, f.children, 2 + i});
    }
  }
  Totals totals;
  RunBatches(batches, seed, static_cast<unsigned>(jobs), totals);
  DateFolders(folders, seed);
  std::printf("files %" PRIu64 " folders %zu bytes %" PRIu64 "\n", totals.files.load(),
              folders.size() - 1, totals.bytes.load());
  return 0;
}
