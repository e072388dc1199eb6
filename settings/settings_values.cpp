/*
 * Loading reads KOVA.INI key by key and then replaces unusable folders, while saving gathers every
 * assignment into one list for a single write. Both number their keys from 0 through the same two
 * helpers, so a saved slot is found again.
 */
#include "settings/settings_values.h"

#include <array>
#include <vector>

#include "platform/paths.h"
#include "settings/ini_store.h"

namespace kova {

namespace {

std::string ListKey(std::size_t i) { return "List" + std::to_string(i); }
std::string HeadKey(std::size_t i) { return "Head" + std::to_string(i); }

}  // namespace

std::string DefaultIniPath() { return ConfigFolder() + "/KOVA.INI"; }

void Load_Ini(Settings& s, const std::string& ini_path) {
  const IniStore ini(ini_path);
  // Must come first: both folder reads and both checks below fall back on it.
  s.StartDir = CurrentFolder();
  s.SaveFolder = ini.Read(kSectionSettings, kKeySaveFolder, s.StartDir);
  s.FindFolder = ini.Read(kSectionSettings, kKeyFindFolder, s.StartDir);
  for (std::size_t i = 0; i < s.List.size(); ++i) s.List[i] = ini.Read(kSectionSearch, ListKey(i), "");
  for (std::size_t i = 0; i < s.Head.size(); ++i)
    s.Head[i] = ini.Read(kSectionHeadings, HeadKey(i), DefaultHeadings()[i]);
  if (!IsExistingFolder(s.SaveFolder)) s.SaveFolder = s.StartDir;
  if (!IsExistingFolder(s.FindFolder)) s.FindFolder = s.StartDir;
}

void Save_Ini(const Settings& s, const std::string& ini_path) {
  // Keeps the built key names alive until WriteAll returns; its size must cover List and Head
  // together.
  std::array<std::string, 16> keys;
  std::vector<IniAssignment> all;
  all.reserve(18);
  all.push_back({kSectionSettings, kKeySaveFolder, s.SaveFolder});
  all.push_back({kSectionSettings, kKeyFindFolder, s.FindFolder});
  for (std::size_t i = 0; i < s.List.size(); ++i)
    all.push_back({kSectionSearch, keys[i] = ListKey(i), s.List[i]});
  // Headings follow the history: with ten history slots, Head0 lands in keys[10] and Head5 in
  // keys[15].
  for (std::size_t i = 0; i < s.Head.size(); ++i)
    all.push_back({kSectionHeadings, keys[s.List.size() + i] = HeadKey(i), s.Head[i]});
  IniStore(ini_path).WriteAll(all);
}

}  // namespace kova
