// synthetic_tree_check: walks the tree synthetic_fs presents, without mounting it, and checks
// that it is what synthetic_tree.h says: N files in all, N/10 of them in the big folder, every
// name valid and unique in its folder and found again by Lookup, every inode number distinct
// and its attributes those of a file or folder, the same tree for the same seed.
//
//   synthetic_tree_check [N ...]
//
// Without arguments it checks a table of sizes around the edges of the shape (no files, fewer
// than a folder's, an odd and an even number of folders). Exit status 0 when all hold.

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "synthetic_tree.h"

namespace {

int failures = 0;

void Fail(uint64_t files, const std::string& what) {
  std::fprintf(stderr, "synthetic_tree_check: %llu files: %s\n",
               static_cast<unsigned long long>(files), what.c_str());
  ++failures;
}

bool ValidName(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

void Check(uint64_t files, uint64_t seed) {
  const synthetic::Tree tree(files, seed);
  const synthetic::Tree again(files, seed);
  const synthetic::Tree other(files, seed + 1);
  uint64_t found = 0, folders = 0, big = 0, names_differ = 0;
  std::set<uint64_t> inodes{synthetic::Tree::kRoot};
  std::vector<uint64_t> pending{synthetic::Tree::kRoot};
  while (!pending.empty()) {
    const uint64_t folder = pending.back();
    pending.pop_back();
    ++folders;
    std::set<std::string> names;
    const uint64_t count = tree.EntryCount(folder);
    for (uint64_t i = 0; i < count; ++i) {
      const synthetic::Tree::Entry e = tree.EntryAt(folder, i);
      const std::string where = "entry " + std::to_string(i) + " of folder " +
                                std::to_string(folder) + " (" + e.name + ")";
      if (!ValidName(e.name)) Fail(files, where + ": not a valid name");
      if (!names.insert(e.name).second) Fail(files, where + ": a second entry of that name");
      if (!inodes.insert(e.ino).second) Fail(files, where + ": an inode number seen before");
      if (tree.Lookup(folder, e.name) != e.ino) Fail(files, where + ": not found by lookup");
      if (tree.Lookup(folder, e.name + "_") != 0 || tree.Lookup(folder, "0" + e.name) != 0)
        Fail(files, where + ": lookup takes a name that is not there");
      if (again.EntryAt(folder, i).name != e.name) Fail(files, where + ": another name again");
      if (other.EntryCount(folder) > i && other.EntryAt(folder, i).name != e.name) ++names_differ;
      if (!tree.Exists(e.ino)) Fail(files, where + ": its inode does not exist");
      const struct stat st = tree.Attributes(e.ino, 0, 0);
      if (tree.IsFolder(e.ino)) {
        if (!S_ISDIR(st.st_mode)) Fail(files, where + ": a folder without a folder's mode");
        if (tree.ParentOf(e.ino) != folder) Fail(files, where + ": another parent");
        if (e.name == synthetic::Tree::kBigFolderName) big = tree.EntryCount(e.ino);
        pending.push_back(e.ino);
      } else {
        if (!S_ISREG(st.st_mode) || st.st_size < 0) Fail(files, where + ": not a plain file");
        if (st.st_mtime < 788918400 || st.st_mtime >= 788918400 + 946728000)
          Fail(files, where + ": a time outside 1995 to 2025");
        ++found;
      }
    }
  }
  if (found != files) Fail(files, "the tree holds " + std::to_string(found) + " files");
  if (big != files / 10) Fail(files, "the big folder holds " + std::to_string(big) + " files");
  if (folders != tree.folders())
    Fail(files, "the walk met " + std::to_string(folders) + " folders");
  if (files >= 100 && names_differ == 0) Fail(files, "another seed gives the same names");
  if (tree.Lookup(synthetic::Tree::kRoot, "missing") != 0) Fail(files, "finds a missing name");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint64_t> sizes{0, 1, 9, 10, 31, 35, 36, 100, 1000, 4321, 100000};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  }
  for (uint64_t n : sizes) Check(n, 1);
  if (failures == 0) std::printf("synthetic_tree_check: %zu trees as described\n", sizes.size());
  return failures == 0 ? 0 : 1;
}
