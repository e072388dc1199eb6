#include "settings/ini_store.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

#include "core/text_encoding.h"
#include "platform/paths.h"
#include "settings/file_replace.h"
#include "settings/ini_lines.h"
#include "settings/ini_value.h"

namespace kova {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void CheckNames(std::string_view section, std::string_view key) {
  auto bad_common = [](std::string_view name) {
    return name.empty() || name.find_first_of("\r\n") != std::string_view::npos ||
           TrimIniBlanks(name).size() != name.size();
  };
  if (bad_common(section) || section.find(']') != std::string_view::npos)
    throw std::invalid_argument("unusable INI section name: " + std::string(section));
  if (bad_common(key) || key.find('=') != std::string_view::npos || key.front() == '[')
    throw std::invalid_argument("unusable INI key name: " + std::string(key));
}

// The file's text without a byte-order mark, and the encoding to read it in.
struct FileText {
  std::string_view text;
  IniEncoding encoding;
  bool had_byte_order_mark;
};

// IsValidUtf8 with runs of ASCII, most of a settings file, skipped eight bytes at a time: every
// read checks the whole file anew.
bool IsValidUtf8Text(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto n = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < n) {
    uint64_t word;
    if (i + 8 <= n && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

FileText Classify(std::string_view bytes) {
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    return {bytes.substr(kByteOrderMark.size()), IniEncoding::kUtf8, true};
  return {bytes, IsValidUtf8Text(bytes) ? IniEncoding::kUtf8 : IniEncoding::kShiftJis, false};
}

// `text` ends with a line end.
bool LastLineIsBlank(std::string_view text) {
  text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text.empty() || text.back() == '\n';
}

}  // namespace

SettingsWriteError::SettingsWriteError(std::string_view file_name)
    : std::runtime_error(std::string(file_name) + " に書き込めません") {}

IniStore::IniStore(std::string path) : path_(std::move(path)) {}

std::string IniStore::Read(std::string_view section, std::string_view key,
                           std::string_view def) const {
  CheckNames(section, key);
  std::string bytes;
  if (ReadWholeFile(path_, bytes, nullptr) != FileReadResult::kRead) return std::string(def);
  FileText file = Classify(bytes);
  IniEntry entry = FindIniEntry(file.text, file.encoding, section, key);
  if (!entry.key_found) return std::string(def);
  std::string_view raw = file.text.substr(entry.value_begin, entry.value_end - entry.value_begin);
  std::string value =
      DecodeIniValue(file.encoding == IniEncoding::kShiftJis ? std::string_view(DecodeCp932(raw))
                                                             : raw);
  value.resize(CutAtCharBoundary(value, kMaxValueBytes).size());
  return value;
}

void IniStore::Write(std::string_view section, std::string_view key, std::string_view value) {
  CheckNames(section, key);
  const std::string target = ReplacementTarget(path_);
  std::string bytes;
  struct stat old_info;
  FileReadResult read = ReadWholeFile(target, bytes, &old_info);
  // A file that exists but cannot be read must not be replaced by one that lacks its content.
  if (read == FileReadResult::kFailed) throw SettingsWriteError(BaseName(path_));

  FileText file = Classify(bytes);
  std::string text;
  if (file.encoding == IniEncoding::kShiftJis) {
    text = DecodeCp932(file.text);
    if (text.empty()) throw SettingsWriteError(BaseName(path_));  // not convertible: keep it
  } else {
    text.assign(file.text);
  }

  IniEntry entry = FindIniEntry(text, IniEncoding::kUtf8, section, key);
  const std::string stored = EncodeIniValue(value);
  if (entry.key_found) {
    text.replace(entry.value_begin, entry.value_end - entry.value_begin, stored);
  } else {
    const std::string_view line_end = FirstLineEnd(text);
    std::string line(key);
    line += '=';
    line += stored;
    line += line_end;
    if (entry.section_found) {
      if (entry.insert_needs_line_end) line.insert(0, line_end);
      text.insert(entry.insert_at, line);
    } else {
      if (!text.empty() && text.back() != '\n') text += line_end;
      if (!text.empty() && !LastLineIsBlank(text)) text += line_end;  // for a reader of the file
      text += '[';
      text += section;
      text += ']';
      text += line_end;
      text += line;
    }
  }
  if (file.had_byte_order_mark) text.insert(0, kByteOrderMark);

  const std::string folder = FolderOf(target);
  if (!IsExistingFolder(folder) && !MakeFolders(folder)) throw SettingsWriteError(BaseName(path_));
  if (!ReplaceFileAtomically(target, text, read == FileReadResult::kRead ? &old_info : nullptr))
    throw SettingsWriteError(BaseName(path_));
}

}  // namespace kova
