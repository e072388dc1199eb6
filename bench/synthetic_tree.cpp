#include "synthetic_tree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace synthetic {

namespace {

uint64_t Mix(uint64_t z) {  // SplitMix64's finaliser
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Picked by hash, so the names of neighbours differ and their order in a listing has nothing to
// do with the order of the folder read. Mixed scripts and widths, blanks inside, a few that
// differ only in letter case or width: what a collating sort has to tell apart.
const char* const kFileStems[] = {
    "a",          "x",           "IMG",          "DSC",         "README",
    "data",       "Data",        "ｄａｔａ",     "report",      "meeting notes",
    "invoice 2021", "議事録",    "見積書",       "報告書 最終版", "写真",
    "新しいテキスト ドキュメント", "ﾃﾞｰﾀ",     "データ",      "résumé",
    "backup copy", "週報",       "契約書（控え）", "notes",     "log",
    "Makefile",   "scan",        "画像",         "売上 集計 表", "2019-03-15",
    "v1.2",       "test",        "α",
};
const char* const kFolderStems[] = {
    "src",     "docs",    "Photos",   "写真",     "2019年",          "経理部",
    "共有 フォルダ", "backup", "Project X", "資料", "old",            "tmp",
    "ﾃﾞｰﾀ",    "archive", "音楽",     "新しいフォルダー", "Users", "会議 資料 2020",
    "v2",      "lib",
};
const char* const kExtensions[] = {
    "",     ".txt",  ".TXT", ".csv", ".pdf", ".jpg",    ".JPG", ".png", ".docx", ".xlsx",
    ".mp4", ".tar.gz", ".log", ".c", ".h",   ".html", ".zip", ".mov", ".wav",  ".bak",
};
// Repeated 2 to 7 times for the long names (up to about 200 bytes, below the 255 of a name).
const char* const kLongPhrases[] = {"a rather long file name ", "長いファイル名の例 "};

template <typename T, size_t N>
const T& Pick(const T (&items)[N], uint64_t h) {
  return items[h % N];
}

const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

void AppendBase36(std::string& s, uint64_t n) {
  char buf[16];
  char* p = buf + sizeof buf;
  do {
    *--p = kDigits[n % 36];
    n /= 36;
  } while (n != 0);
  s.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

// The number written in base 36 by AppendBase36; false for anything else (the caller compares
// the whole name again, so a number written another way is refused there).
bool ParseBase36(std::string_view s, uint64_t* n) {
  if (s.empty() || s.size() > 12) return false;  // 36^12 > 2^62: no inode part is larger
  uint64_t v = 0;
  for (char c : s) {
    const char* d = std::strchr(kDigits, c);
    if (c == '\0' || d == nullptr) return false;
    v = v * 36 + static_cast<uint64_t>(d - kDigits);
  }
  *n = v;
  return true;
}

void AppendStem(std::string& s, const char* const* stems, size_t count, uint64_t h) {
  if (h % 100 < 3) {  // a long name
    const char* phrase = Pick(kLongPhrases, h >> 8);
    for (uint64_t i = 0, n = 2 + (h >> 16) % 6; i < n; ++i) s += phrase;
  } else {
    s += stems[(h >> 8) % count];
  }
}

constexpr int64_t kFirstTime = 788918400;   // 1995-01-01 00:00:00 UTC
constexpr int64_t kTimeSpan = 946728000;    // 30 years of seconds

}  // namespace

bool Tree::Fits(uint64_t files) {
  // The largest file index and folder number must share the 62 bits below kFileBit.
  uint64_t folders = std::max<uint64_t>(1, (files - files / 10) / kMeanFiles) + 1;
  uint64_t most = std::max(files / 10, 2 * kMeanFiles + kSpread);
  return std::bit_width(most) + std::bit_width(folders) <= 62;
}

Tree::Tree(uint64_t files, uint64_t seed)
    : files_(files),
      seed_(seed),
      big_files_(files / 10),
      folders_(std::max<uint64_t>(1, (files - files / 10) / kMeanFiles)),
      index_bits_(static_cast<unsigned>(
          std::bit_width(std::max(files / 10, 2 * kMeanFiles + kSpread)))) {}

uint64_t Tree::Hash(uint64_t a, uint64_t b, uint64_t salt) const {
  uint64_t z = Mix(seed_ + 0x9e3779b97f4a7c15ULL * (a + 1));
  z = Mix(z ^ (0xd1b54a32d192ed03ULL * (b + 1)));
  return Mix(z ^ salt);
}

uint64_t Tree::FileCount(uint64_t slot) const {
  if (slot == folders_) return big_files_;
  const uint64_t spread_files = files_ - big_files_;
  // Folders 2j and 2j + 1 hold kMeanFiles + r and kMeanFiles - r; a folder without a partner
  // holds kMeanFiles; the root takes what is left over.
  int64_t r = 0;
  if ((slot ^ 1) < folders_)
    r = static_cast<int64_t>(Hash(slot / 2, 0, 5) % (2 * kSpread + 1)) -
        static_cast<int64_t>(kSpread);
  if (slot % 2 == 1) r = -r;
  uint64_t count = static_cast<uint64_t>(static_cast<int64_t>(kMeanFiles) + r);
  if (slot == 0) count = count + spread_files - folders_ * kMeanFiles;
  return count;
}

uint64_t Tree::SubFolderCount(uint64_t d) const {
  const uint64_t first = kSubFolders * d + 1;
  return first >= folders_ ? 0 : std::min(kSubFolders, folders_ - first);
}

bool Tree::Exists(uint64_t ino) const {
  if (IsFolder(ino)) return true;
  if ((ino & kFileBit) == 0) return false;
  const uint64_t rest = ino & ~kFileBit;
  const uint64_t slot = rest >> index_bits_;
  const uint64_t index = rest & ((uint64_t{1} << index_bits_) - 1);
  return slot <= folders_ && index < FileCount(slot);
}

uint64_t Tree::ParentOf(uint64_t folder_ino) const {
  if (folder_ino == kRoot || folder_ino == big_ino()) return kRoot;
  return (folder_ino - 2) / kSubFolders + 1;  // folder d = ino - 1 has parent (d - 1) / 16
}

uint64_t Tree::EntryCount(uint64_t folder_ino) const {
  if (folder_ino == big_ino()) return big_files_;
  const uint64_t d = folder_ino - 1;
  return SubFolderCount(d) + (d == 0 ? 1 : 0) + FileCount(d);
}

Tree::Entry Tree::EntryAt(uint64_t folder_ino, uint64_t index) const {
  if (folder_ino == big_ino()) return {FileInode(folders_, index), FileName(folders_, index)};
  const uint64_t d = folder_ino - 1;
  const uint64_t subs = SubFolderCount(d);
  if (index < subs) {
    const uint64_t child = kSubFolders * d + 1 + index;
    return {child + 1, FolderName(child)};
  }
  index -= subs;
  if (d == 0) {
    if (index == 0) return {big_ino(), kBigFolderName};
    --index;
  }
  return {FileInode(d, index), FileName(d, index)};
}

std::string Tree::FileName(uint64_t slot, uint64_t index) const {
  const uint64_t h = Hash(slot, index, 1);
  std::string s;
  if (h % 1000 < 10) s += '.';  // hidden
  AppendStem(s, kFileStems, std::size(kFileStems), h >> 10);
  s += '_';
  AppendBase36(s, index);
  s += Pick(kExtensions, h >> 40);
  return s;
}

std::string Tree::FolderName(uint64_t d) const {
  std::string s;
  AppendStem(s, kFolderStems, std::size(kFolderStems), Hash(d, 0, 2));
  s += '-';
  AppendBase36(s, d);
  return s;
}

uint64_t Tree::Lookup(uint64_t folder_ino, std::string_view name) const {
  if (!IsFolder(folder_ino)) return 0;
  const bool big = folder_ino == big_ino();
  const uint64_t slot = big ? folders_ : folder_ino - 1;
  if (slot == 0 && name == kBigFolderName) return big_ino();
  // A file: the number runs from the last "_" to the extension's ".".
  if (size_t at = name.rfind('_'); at != std::string_view::npos) {
    std::string_view digits = name.substr(at + 1);
    digits = digits.substr(0, digits.find('.'));
    uint64_t index;
    if (ParseBase36(digits, &index) && index < FileCount(slot) && FileName(slot, index) == name)
      return FileInode(slot, index);
  }
  // A folder: the number follows the last "-".
  if (size_t at = name.rfind('-'); !big && at != std::string_view::npos) {
    uint64_t d;
    if (ParseBase36(name.substr(at + 1), &d) && d >= 1 && d < folders_ &&
        (d - 1) / kSubFolders == slot && FolderName(d) == name)
      return d + 1;
  }
  return 0;
}

struct stat Tree::Attributes(uint64_t ino, uid_t uid, gid_t gid) const {
  struct stat st{};
  st.st_ino = ino;
  st.st_uid = uid;
  st.st_gid = gid;
  st.st_blksize = 4096;
  uint64_t h;
  if (IsFolder(ino)) {
    h = Hash(ino, 0, 3);
    st.st_mode = S_IFDIR | 0755;
    st.st_nlink = 2;
    st.st_size = 4096;
  } else {
    const uint64_t rest = ino & ~kFileBit;
    h = Hash(rest >> index_bits_, rest & ((uint64_t{1} << index_bits_) - 1), 4);
    st.st_mode = S_IFREG | (h % 100 < 5 ? 0444 : 0644);  // a few read-only
    st.st_nlink = 1;
    // 0 bytes now and then; else a power of two from 1 B to 64 GiB and a part of the next.
    const uint64_t bits = (h >> 8) % 37;
    const uint64_t high = uint64_t{1} << bits;
    const bool empty = (h >> 16) % 100 < 3;
    st.st_size = empty ? 0 : static_cast<off_t>(high + (Hash(ino, 1, 6) & (high - 1)));
  }
  // No storage behind anything: no blocks.
  st.st_mtim.tv_sec = static_cast<time_t>(kFirstTime + static_cast<int64_t>((h >> 24) % kTimeSpan));
  st.st_atim = st.st_ctim = st.st_mtim;
  return st;
}

}  // namespace synthetic
