#pragma once
// The tree that synthetic_fs presents: N files that exist only as arithmetic. Every name, size,
// time and inode number is computed from the entry's place in the tree and the seed, so the tree
// is the same byte for byte on every mount, and serving it takes no memory that grows with N.
//
// Shape: the folders are numbered in breadth-first order and folder d holds folders
// kSubFolders * d + 1 to kSubFolders * d + kSubFolders (those below the folder count), so a
// folder's children and parent are arithmetic too. Nine tenths of the files are spread over
// these folders, kMeanFiles to a folder on average (from kMeanFiles - kSpread to
// kMeanFiles + kSpread, in pairs whose counts add up to 2 * kMeanFiles, so that the total is
// exact with no table of counts); the other tenth is one big folder below the root.
//
// Inode numbers: folder d is d + 1 (the root is 1, as FUSE wants), the big folder the one after
// the last folder; a file has kFileBit set, its folder's number d (or the folder count, for the
// big folder) above its index in the folder.
//
// Names: a file's is a stem, "_", its index in base 36 and an extension; a folder's a stem, "-"
// and its number d in base 36. The stems mix ASCII and Japanese, short and long, some with
// blanks; a few files are hidden (a leading ".") or read-only. Lookup parses the number back
// out of a name and accepts the name only if it is exactly the one that number is given.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace synthetic {

class Tree {
 public:
  static constexpr uint64_t kSubFolders = 16;
  static constexpr uint64_t kMeanFiles = 32;
  static constexpr uint64_t kSpread = 24;
  static constexpr uint64_t kFileBit = uint64_t{1} << 62;
  static constexpr uint64_t kRoot = 1;
  static constexpr const char* kBigFolderName = "big folder 大フォルダ";

  // Files beyond what the inode numbers can address: Tree() refuses them.
  static bool Fits(uint64_t files);
  Tree(uint64_t files, uint64_t seed);

  uint64_t files() const { return files_; }
  // Every folder, the root and the big folder included.
  uint64_t folders() const { return folders_ + 1; }

  bool IsFolder(uint64_t ino) const { return ino >= kRoot && ino <= big_ino(); }
  bool Exists(uint64_t ino) const;
  // The parent folder of a folder (the root is its own parent).
  uint64_t ParentOf(uint64_t folder_ino) const;

  // The entries of a folder other than "." and "..": its folders first, then its files.
  uint64_t EntryCount(uint64_t folder_ino) const;
  struct Entry {
    uint64_t ino = 0;
    std::string name;
  };
  // Entry `index` (below EntryCount) of a folder.
  Entry EntryAt(uint64_t folder_ino, uint64_t index) const;

  // The inode of `name` in the folder, or 0 when it holds no such name.
  uint64_t Lookup(uint64_t folder_ino, std::string_view name) const;

  // The attributes of an existing inode; owner `uid`:`gid`.
  struct stat Attributes(uint64_t ino, uid_t uid, gid_t gid) const;

 private:
  uint64_t big_ino() const { return folders_ + 1; }
  uint64_t FileInode(uint64_t slot, uint64_t index) const {
    return kFileBit | (slot << index_bits_) | index;
  }
  // The files of folder slot d (folders_ for the big folder).
  uint64_t FileCount(uint64_t slot) const;
  uint64_t SubFolderCount(uint64_t d) const;
  std::string FileName(uint64_t slot, uint64_t index) const;
  std::string FolderName(uint64_t d) const;
  uint64_t Hash(uint64_t a, uint64_t b, uint64_t salt) const;

  uint64_t files_;
  uint64_t seed_;
  uint64_t big_files_;  // files / 10, in the big folder
  uint64_t folders_;    // the folders other than the big one, the root included
  unsigned index_bits_;
};

}  // namespace synthetic
