#pragma once
// Where the program's files live, and the few path questions it asks the system.

#include <string>
#include <string_view>

namespace kova {

// $XDG_CONFIG_HOME/kova, else $HOME/.config/kova. Not created here.
std::string ConfigFolder();
// The process's working folder; empty when it cannot be told (it was removed).
std::string CurrentFolder();
// True when `path` names an existing folder (links to folders count). The empty text does not.
bool IsExistingFolder(std::string_view path);
// True when `path` names an existing file that is not a folder.
bool IsExistingFile(std::string_view path);
// Makes `path` and its missing parents; false when that fails.
bool MakeFolders(std::string_view path);

}  // namespace kova
