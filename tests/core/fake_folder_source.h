#pragma once
// A folder source played from a script: each folder's entries in the order a test wants them
// delivered, and the folders that fail to open or break off while being read. It logs what the
// walk asked for, so tests can check which folders were read and that every handle was closed.

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/attributes.h"
#include "core/folder_source.h"
#include "core/local_stamp.h"

namespace kova::test {

struct FakeEntry {
  std::string name;
  uint32_t attr = 0;
  int64_t size = 0;
  LocalStamp stamp{};
};

inline FakeEntry File(std::string name, int64_t size = 0, uint32_t attr = 0) {
  return {std::move(name), attr, size, {}};
}
inline FakeEntry Dir(std::string name, uint32_t attr = kAttrFolder) {
  return {std::move(name), attr, 0, {}};
}

class FakeFolderSource final : public FolderSource {
 public:
  // Scripts the folder at `path`; a folder that is not scripted cannot be opened.
  // The entries scripted for `path`.
  const std::vector<FakeEntry>& Entries(const std::string& path) const {
    return folders_.at(path).entries;
  }
  FakeFolderSource& Folder(std::string path, std::vector<FakeEntry> entries) {
    folders_[std::move(path)].entries = std::move(entries);
    return *this;
  }
  // The folder at `path` lists nothing and cannot be opened (gone, or access denied), failing
  // with `error`.
  FakeFolderSource& FailOpen(std::string path, int error = EACCES) {
    Script& s = folders_[std::move(path)];
    s.fail_open = true;
    s.error = error;
    return *this;
  }
  // Reading the folder at `path` breaks off after `n` entries with `error` (an I/O error).
  FakeFolderSource& BreakAfter(std::string path, size_t n, int error = EIO) {
    Script& s = folders_[std::move(path)];
    s.break_after = n;
    s.error = error;
    return *this;
  }

  Handle OpenTop(std::string_view path) override {
    skipped_.clear();
    return Open(std::string(path), false);
  }

  Handle OpenChild(Handle parent, std::string_view name, std::string_view path) override {
    if (parent < 0 || static_cast<size_t>(parent) >= handles_.size() || !handles_[parent].open) {
      ++misuse_;
      return kNone;
    }
    // The full path handed in must be the parent's path joined with the name.
    const std::string& up = handles_[parent].path;
    std::string joined = up + (!up.empty() && up.back() == '/' ? "" : "/") + std::string(name);
    if (joined != path) ++misuse_;
    return Open(std::string(path), true);
  }

  void ReadAll(Handle folder, EntrySink& sink) override {
    if (folder < 0 || static_cast<size_t>(folder) >= handles_.size() || !handles_[folder].open) {
      ++misuse_;
      return;
    }
    const Script& s = folders_.at(handles_[folder].path);
    read_.push_back(handles_[folder].path);
    size_t n = 0;
    for (const FakeEntry& e : s.entries) {
      if (n++ == s.break_after) {
        skipped_.push_back({handles_[folder].path, s.error});
        return;
      }
      // The name lives in a buffer that is overwritten afterwards, as a real source's would be.
      name_buffer_ = e.name;
      DirEntry d;
      d.name = name_buffer_;
      d.size = e.size;
      d.attr = e.attr;
      d.stamp = e.stamp;
      sink.OnEntry(d);
      name_buffer_.assign(name_buffer_.size(), '#');
    }
  }

  void Close(Handle folder) override {
    if (folder < 0 || static_cast<size_t>(folder) >= handles_.size() || !handles_[folder].open) {
      ++misuse_;
      return;
    }
    handles_[folder].open = false;
    --open_now_;
  }

  const std::vector<SkippedFolder>& SkippedFolders() const override { return skipped_; }

  // Folders read, in the order the walk read them.
  const std::vector<std::string>& ReadOrder() const { return read_; }
  int OpenNow() const { return open_now_; }
  int MostOpenAtOnce() const { return most_open_; }
  // Calls on handles that were never opened or already closed, and mismatched child paths.
  int Misuse() const { return misuse_; }

 private:
  struct Script {
    std::vector<FakeEntry> entries;
    bool fail_open = false;
    size_t break_after = SIZE_MAX;
    int error = 0;
  };
  struct OpenFolder {
    std::string path;
    bool open;
  };

  Handle Open(std::string path, bool child) {
    auto it = folders_.find(path);
    if (it == folders_.end() || it->second.fail_open) {
      if (child) skipped_.push_back({path, it == folders_.end() ? ENOENT : it->second.error});
      return kNone;
    }
    handles_.push_back({std::move(path), true});
    if (++open_now_ > most_open_) most_open_ = open_now_;
    return static_cast<Handle>(handles_.size() - 1);
  }

  std::map<std::string, Script> folders_;
  std::vector<OpenFolder> handles_;
  std::vector<std::string> read_;
  std::string name_buffer_;
  std::vector<SkippedFolder> skipped_;
  int open_now_ = 0, most_open_ = 0, misuse_ = 0;
};

}  // namespace kova::test
