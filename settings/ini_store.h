#pragma once
// The settings store: read and write one key of one INI file, with nothing cached — every call
// reads the file anew, and every write replaces the file at once.
//
// Reading: a missing file, section or key gives the default; a key present with an empty value
// gives the empty text. Section and key names match without regard to the case of ASCII letters.
// A stored value is returned as its first 1023 bytes at most, cut at a character boundary.
//
// Each line is read in its own encoding, by the same judgement for reads and writes: a line of
// valid UTF-8 is UTF-8; another line is Shift-JIS (code page 932, the encoding of settings files
// made on Japanese Windows desktops) when it converts to UTF-8 and back to the same bytes; any
// other line is taken as its bytes. So a file of old Shift-JIS lines and new UTF-8 ones reads
// each line as written, names of sections and keys included. A byte-order mark at the start is
// skipped. A FIFO, device or socket of the name reads as no file and is never waited on.
//
// Writing: rewrites the lines of the keys written, in UTF-8, and keeps every other byte as it
// was, however many writes follow; a missing key is added after the last key of its section, a
// missing section at the end of the file, so a new file holds sections and keys in the order
// they were first written. Values read back exactly as written, CR, LF and bytes that are not
// UTF-8 included (see ini_value.h for how the line holds them). A byte-order mark the file has
// is kept, a new file gets none. The folder is created when it is missing. All the keys of one
// WriteAll() reach the file in one replace by OutputFile (its rules for links, hard links,
// read-only files and locks hold): a failure at any point leaves the old file whole and throws
// SettingsWriteError, as does a name that is not a regular file. A read takes the file's shared
// lock, so it never sees half of a save that writes the file in place.

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kova {

// A settings file that could not be written. what() reads "<file name> に書き込めません".
class SettingsWriteError : public std::runtime_error {
 public:
  explicit SettingsWriteError(std::string_view file_name);
};

struct IniAssignment {
  std::string_view section;
  std::string_view key;
  std::string_view value;
};

class IniStore {
 public:
  // The most bytes a read returns.
  static constexpr std::size_t kMaxValueBytes = 1023;

  explicit IniStore(std::string path);

  // Section and key names must be non-empty and hold no CR or LF; a section name no "]", a key
  // name no "=" and no "[" at its start, and neither blanks at either end
  // (std::invalid_argument otherwise): names like that could not be found again.
  std::string Read(std::string_view section, std::string_view key, std::string_view def) const;
  void Write(std::string_view section, std::string_view key, std::string_view value);
  // The assignments in order, as one change of the file.
  void WriteAll(std::span<const IniAssignment> assignments);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kova
