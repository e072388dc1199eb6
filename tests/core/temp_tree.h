#pragma once
// A temporary folder for one test, removed with everything in it afterwards (read-only and
// unreadable folders, and nests too deep for a path, included). Entries are made relative to the
// folder's descriptor, so names may hold any byte but "/" and NUL.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kova::test {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kova-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a temporary folder: " << std::strerror(errno);
      return;
    }
    // The canonical form: the walk reports paths as it was given them, and tests compare them.
    path_ = std::filesystem::canonical(pattern).string();
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~TempTree() {
    if (fd_ >= 0) {
      RemoveContents(fd_);
      close(fd_);
    }
    if (!path_.empty()) rmdir(path_.c_str());
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Path() const { return path_; }
  std::string Path(const std::string& relative) const { return path_ + "/" + relative; }
  int Fd() const { return fd_; }

  // Makes a file at `relative` (its folders must exist) holding `content`.
  void File(const std::string& relative, const std::string& content = {}, mode_t mode = 0644) {
    int fd = openat(fd_, relative.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << relative << ": " << std::strerror(errno);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    ASSERT_EQ(fchmodat(fd_, relative.c_str(), mode, 0), 0);  // whatever the umask said
  }
  void Folder(const std::string& relative, mode_t mode = 0755) {
    ASSERT_EQ(mkdirat(fd_, relative.c_str(), 0700), 0) << relative << ": " << std::strerror(errno);
    chmod_later_.push_back({relative, mode});
  }
  void Link(const std::string& relative, const std::string& target) {
    ASSERT_EQ(symlinkat(target.c_str(), fd_, relative.c_str()), 0)
        << relative << ": " << std::strerror(errno);
  }
  // Folder modes are set here, once their contents are made.
  void ApplyFolderModes() {
    for (const auto& [relative, mode] : chmod_later_)
      ASSERT_EQ(fchmodat(fd_, relative.c_str(), mode, 0), 0) << relative;
    chmod_later_.clear();
  }

  // Removes everything below the folder open as `dir`, making folders readable on the way.
  static void RemoveContents(int dir) {
    int fd = dup(dir);
    if (fd < 0) return;
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
      close(fd);
      return;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) {
      struct stat st;
      if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        fchmodat(dir, name.c_str(), 0700, 0);
        int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
          RemoveContents(sub);
          close(sub);
        }
        unlinkat(dir, name.c_str(), AT_REMOVEDIR);
      } else {
        unlinkat(dir, name.c_str(), 0);
      }
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::vector<std::pair<std::string, mode_t>> chmod_later_;
};

inline bool RunningAsRoot() { return geteuid() == 0; }

}  // namespace kova::test
