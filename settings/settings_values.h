#pragma once
// The settings values held for the whole run, and their load from and save to KOVA.INI.

#include <array>
#include <string>

#include "settings/headings.h"
#include "settings/history.h"

namespace kova {

struct Settings {
  std::string StartDir;    // the working folder at the load; never saved
  std::string SaveFolder;  // where the export dialogs open
  std::string FindFolder;  // the folder of the last search
  HistorySlots List;       // the extension history, List[0] the most recent
  std::array<std::string, kHeadingCount> Head;  // the six column headings
};

// The sections of KOVA.INI, in the order the file holds them, and its folder keys.
inline constexpr const char* kSectionSettings = "設定";
inline constexpr const char* kSectionSearch = "検索";
inline constexpr const char* kSectionHeadings = "見出し";
inline constexpr const char* kKeySaveFolder = "Save Folder";
inline constexpr const char* kKeyFindFolder = "Find Folder";

// The one settings file of the user, whatever folder the program starts in.
std::string DefaultIniPath();

// Sets every value: StartDir from the working folder, then the eighteen keys in file order, each
// with its default when missing (the folders StartDir, the history empty, the headings
// DefaultHeadings()); a folder value that does not name an existing folder (the empty text
// included) becomes StartDir. Values are taken as read, blanks and all. Never writes the file.
void Load_Ini(Settings& s, const std::string& ini_path = DefaultIniPath());

// Writes the eighteen keys in file order, all in one replace of the file. A failure throws
// SettingsWriteError and changes nothing in the file: never a set of settings from two saves.
void Save_Ini(const Settings& s, const std::string& ini_path = DefaultIniPath());

}  // namespace kova
