/*
 * Finds a path's volume in one scan that keeps the longest matching root, whatever the list's
 * order.
 */
#include "core/volumes.h"

namespace kova {

std::string VolumeRootOf(const std::vector<Volume>& volumes, std::string_view path) {
  const std::string* best = nullptr;
  for (const Volume& v : volumes) {
    std::string_view root = v.root;
    if (root.empty()) continue;
    // Root "/mnt/a" holds "/mnt/a" and "/mnt/a/x", but not "/mnt/ab".
    bool holds = path.substr(0, root.size()) == root &&
                 (path.size() == root.size() || root.back() == '/' || path[root.size()] == '/');
    if (holds && (best == nullptr || root.size() > best->size())) best = &v.root;
  }
  return best ? *best : std::string();
}

}  // namespace kova
