#pragma once
// Whole-file reading and atomic replacement, for the settings file.

#include <sys/stat.h>

#include <string>

namespace kova {

enum class FileReadResult { kRead, kMissing, kFailed };

// Reads the whole file. kMissing when it (or a folder on its way) does not exist; kFailed when it
// exists but cannot be read (no permission, a folder, an I/O error). `info` gets its status.
FileReadResult ReadWholeFile(const std::string& path, std::string& bytes, struct stat* info);

// The file that a write of `path` must replace: the target of a symbolic link, so a settings file
// kept elsewhere and linked in stays where it is; `path` itself otherwise.
std::string ReplacementTarget(const std::string& path);

// Writes `bytes` to a new file in the folder of `target`, flushes it to the disk and renames it
// over `target`, so the target holds either its old or its new content, never a part. The new
// file takes the mode (and, where allowed, the owner) of `old_info` when given, else the usual
// mode for new files. False when anything fails; the target is then untouched.
bool ReplaceFileAtomically(const std::string& target, const std::string& bytes,
                           const struct stat* old_info);

}  // namespace kova
