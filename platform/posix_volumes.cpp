#include "platform/posix_volumes.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace kova {

// Decodes a backslash followed by three octal digits into one byte: \040 gives 0 * 64 + 4 * 8 + 0
// = 32, a blank. A backslash without three such digits after it is copied as it stands.
std::string DecodeMountField(std::string_view f) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '\\' && i + 3 < f.size() && octal(f[i + 1]) &&
        octal(f[i + 2]) && octal(f[i + 3])) {
      out += static_cast<char>((f[i + 1] - '0') * 64 + (f[i + 2] - '0') * 8 + (f[i + 3] - '0'));
      // Skips the three digits; the loop's own step passes the backslash.
      i += 3;
      continue;
    }
    out += f[i];
  }
  return out;
}

// Decides by type first, then by place, because a type such as tmpfs can hold user files in one
// place and system state in another. The exception for removable media must come before the loop,
// since "/run" would otherwise claim it.
bool IsPseudoFileSystem(std::string_view type, std::string_view mount_point) {
  static constexpr std::string_view kPseudo[] = {
      "proc",     "sysfs",   "cgroup",    "cgroup2",    "devpts", "devtmpfs",    "mqueue",
      "debugfs",  "tracefs", "securityfs", "pstore",    "bpf",    "configfs",    "fusectl",
      "hugetlbfs", "autofs", "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs",    "selinuxfs",
      "rootfs",   "nfsd",    "fuse.lxcfs"};
  if (std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo)) return true;
  auto below = [&](std::string_view folder) {
    // The match must end at a folder boundary: "/dev" covers "/dev" and "/dev/shm" but not
    // "/devices". In the same way "/run/media" itself is not exempt, only what lies below it.
    return mount_point.substr(0, folder.size()) == folder &&
           (mount_point.size() == folder.size() || mount_point[folder.size()] == '/');
  };
  // Removable media are mounted under /run/media/USER on many systems: they hold files.
  if (below("/run/media") && mount_point.size() > std::string_view("/run/media/").size())
    return false;
  for (std::string_view under : {"/proc", "/sys", "/dev", "/run"})
    if (below(under)) return true;
  return false;
}

bool IsReadOnlyImage(const MountEntry& entry) {
  // File systems that exist only as read-only images, mounted by the kernel or through FUSE.
  static constexpr std::string_view kImageTypes[] = {
      "squashfs", "erofs", "cramfs", "romfs", "fuse.squashfuse", "fuse.squashfuse_ll",
      "fuse.snapfuse", "fuse.erofsfuse"};
  if (std::find(std::begin(kImageTypes), std::end(kImageTypes), entry.type) !=
      std::end(kImageTypes))
    return true;
  // An image file (an ISO, a disk image) reaches the kernel through a loop device.
  constexpr std::string_view kLoop = "/dev/loop";
  // A digit must follow the prefix, so "/dev/loop0" matches and "/dev/loop-control" does not.
  bool loop = entry.source.size() > kLoop.size() && entry.source.starts_with(kLoop) &&
              std::isdigit(static_cast<unsigned char>(entry.source[kLoop.size()]));
  // A loop mount that can be written to is treated as an ordinary volume.
  return loop && entry.read_only;
}

bool HoldsUserFiles(const MountEntry& entry) {
  return !entry.mount_point.empty() && !IsPseudoFileSystem(entry.type, entry.mount_point) &&
         !IsReadOnlyImage(entry);
}

namespace {

// Compares whole items of the comma-separated list, so "errors=remount-ro" does not count as "ro".
// For the last item `comma` is npos and substr takes the rest.
bool HasOption(std::string_view options, std::string_view wanted) {
  while (!options.empty()) {
    size_t comma = options.find(',');
    if (options.substr(0, comma) == wanted) return true;
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return false;
}

// Device path -> label, from the links that udev keeps in /dev/disk/by-label.
std::map<std::string, std::string> Labels(const std::string& folder) {
  std::map<std::string, std::string> labels;
  std::error_code ec;
  // With the error code passed in, a label folder that is missing or unreadable gives an empty
  // loop rather than an exception, and volumes simply have no labels.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code ec2;
    // Resolves the link to its device, such as /dev/sda1, which is the form List looks up. A
    // dangling link is passed over.
    auto target = std::filesystem::canonical(e.path(), ec2);
    if (ec2) continue;
    // udev writes a blank as \x20.
    std::string raw = e.path().filename().string(), label;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x' &&
          std::isxdigit(static_cast<unsigned char>(raw[i + 2])) &&
          std::isxdigit(static_cast<unsigned char>(raw[i + 3]))) {
        // The two hex digits are checked above, so stoi cannot throw here: "20" in base 16 gives
        // 32.
        label += static_cast<char>(std::stoi(raw.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        label += raw[i];
      }
    }
    labels[target.string()] = label;
  }
  return labels;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(std::istream& in) {
  std::vector<MountEntry> entries;
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream ls(line);
    std::string id, parent, devno, root, mount, options, word;
    if (!(ls >> id >> parent >> devno >> root >> mount >> options)) continue;
    while (ls >> word && word != "-") {
    }
    if (word != "-") continue;  // not a mount table line
    std::string type, source, super_options;
    ls >> type >> source >> super_options;
    unsigned major = 0, minor = 0;
    char colon = 0;
    std::istringstream(devno) >> major >> colon >> minor;
    entries.push_back({DecodeMountField(mount), DecodeMountField(type), DecodeMountField(source),
                       HasOption(options, "ro") || HasOption(super_options, "ro"),
                       static_cast<uint64_t>(makedev(major, minor))});
  }
  return entries;
}

PosixVolumes::PosixVolumes(std::string mount_table, std::string label_folder,
                           FolderDevice folder_device)
    : mount_table_(std::move(mount_table)),
      label_folder_(std::move(label_folder)),
      folder_device_(std::move(folder_device)) {}

std::optional<uint64_t> PosixVolumes::StatFolderDevice(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_dev);
}

std::vector<Volume> PosixVolumes::List() {
  std::ifstream in(mount_table_);
  std::map<std::string, std::vector<MountEntry>> by_root;  // ordered by root path
  for (MountEntry& e : ParseMountTable(in)) by_root[e.mount_point].push_back(std::move(e));
  auto labels = Labels(label_folder_);
  std::vector<Volume> out;
  for (const auto& [point, entries] : by_root) {
    // Nothing to look at where no mount of the point holds files (a mount point is looked at
    // only where it may be listed: one of a network that does not answer can hold up a stat).
    if (std::none_of(entries.begin(), entries.end(), HoldsUserFiles)) continue;
    const std::optional<uint64_t> device = folder_device_(point);
    if (!device) continue;  // files bound in
    // Of several mounts on one point the one seen there is the one of the folder's device: a
    // mount moved onto a point is listed before the mount it hides. Where none matches (a btrfs
    // subvolume has a device of its own), the last one, mounted over the others.
    const MountEntry* seen = &entries.back();
    for (const MountEntry& e : entries)
      if (e.device == *device) seen = &e;
    const MountEntry& entry = *seen;
    if (!HoldsUserFiles(entry)) continue;
    std::string label;
    std::error_code ec;
    auto canon = std::filesystem::canonical(entry.source, ec);
    if (!ec) {
      auto it = labels.find(canon.string());
      if (it != labels.end()) label = it->second;
    }
    out.push_back({point, label});
  }
  return out;
}

namespace {

// The whole size, and the room an ordinary user may still fill (not root's reserve).
int64_t TotalOf(const struct statvfs& s) {
  // Block counts are in units of f_frsize, not f_bsize. Both factors are widened first so that the
  // product is computed in 64 bits.
  return static_cast<int64_t>(s.f_blocks) * static_cast<int64_t>(s.f_frsize);
}
int64_t FreeOf(const struct statvfs& s) {
  return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
}

}  // namespace

int64_t PosixVolumes::TotalBytes(std::string_view root) {
  struct statvfs s;
  // -1 marks a failed query, which keeps it distinct from a file system of 0 bytes.
  return statvfs(std::string(root).c_str(), &s) == 0 ? TotalOf(s) : -1;
}

int64_t PosixVolumes::FreeBytes(std::string_view root) {
  struct statvfs s;
  return statvfs(std::string(root).c_str(), &s) == 0 ? FreeOf(s) : -1;
}

// Works from a descriptor, so the length of the folder's path does not matter. On failure `total`
// and `free` keep their previous values.
bool CapacityOfFolder(int folder_fd, int64_t& total, int64_t& free) {
  struct statvfs s;
  if (fstatvfs(folder_fd, &s) != 0) return false;
  total = TotalOf(s);
  free = FreeOf(s);
  return true;
}

}  // namespace kova
