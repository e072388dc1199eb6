/*
 * Answers path questions through the environment, the user database and stat. MakeFolders creates
 * a chain of folders and then relies on IsExistingFolder for its verdict.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kova {

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, as is a relative HOME below; the user database then supplies the
  // home folder, and "/" stands in when it has no entry.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/kova";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* pw = getpwuid(getuid());
    home = pw != nullptr ? pw->pw_dir : "/";
  }
  std::string base = home;
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/.config/kova";
}

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  // ERANGE means the path did not fit, so the buffer doubles: 4096, 8192 and so on.
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

bool IsExistingFolder(std::string_view path) {
  if (path.empty()) return false;
  struct stat st;
  std::string p(path);
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExistingFile(std::string_view path) {
  if (path.empty()) return false;
  struct stat st;
  std::string p(path);
  return stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool MakeFolders(std::string_view path) {
  std::string p(path);
  // Starting at 1 keeps a leading "/" from yielding an empty part: "/a/b" makes "/a", then "/a/b".
  // EEXIST also arises for a plain file, which the final check turns into false.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string part = p.substr(0, i);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return IsExistingFolder(p);
}

}  // namespace kova
