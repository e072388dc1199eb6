#include "settings/ini_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/text_encoding.h"
#include "platform/output_file.h"
#include "platform/paths.h"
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

enum class FileRead { kRead, kMissing, kNotRegular, kFailed };

// The whole settings file. A FIFO, device or socket of that name is no settings file: it is
// never waited on (opened without blocking) and never read from.
FileRead ReadSettingsFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileRead::kMissing;
    return errno == ENXIO ? FileRead::kNotRegular : FileRead::kFailed;  // ENXIO: a socket
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool is_folder = S_ISDIR(st.st_mode);
    ::close(fd);
    return is_folder ? FileRead::kFailed : FileRead::kNotRegular;
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  for (;;) {
    ssize_t n;
    if (done < bytes.size()) {
      n = ::read(fd, bytes.data() + done, bytes.size() - done);
    } else {  // the size told; anything more means the file grew while we read
      char more[4096];
      n = ::read(fd, more, sizeof more);
      if (n > 0) bytes.append(more, static_cast<size_t>(n));
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      bytes.clear();
      return FileRead::kFailed;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return FileRead::kRead;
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

// Whether `bytes` read as Shift-JIS give `decoded` and write back as the same bytes: only then
// is converting them to UTF-8 loss-free.
bool Cp932RoundTrips(std::string_view bytes, const std::string& decoded) {
  Cp932Encoder encoder;
  std::string back;
  back.reserve(bytes.size());
  return !encoder.Append(decoded, back) && back == bytes;
}

// Whether every byte is ASCII, a half-width katakana or a lead byte with a trail byte of
// Shift-JIS: the shape of a Shift-JIS text, told without converting it.
bool HasShiftJisShape(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) continue;
    if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) || i + 1 == bytes.size())
      return false;
    const auto t = static_cast<unsigned char>(bytes[++i]);
    if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
  }
  return true;
}

// UTF-8 when valid (or marked by a byte-order mark and valid); else Shift-JIS when the whole file
// is one that converts and converts back without loss; else a mix, read line by line: the UTF-8
// lines as UTF-8, the others as Shift-JIS. Values that do not convert without loss are kept as
// their bytes either way (ValueText). Reads and writes decide alike: a file that a write kept as
// it was, with UTF-8 lines added to old Shift-JIS ones, may have the shape of Shift-JIS
// throughout, and read as Shift-JIS it would lose every value the write put there.
FileText Classify(std::string_view bytes) {
  bool bom = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (bom) bytes.remove_prefix(kByteOrderMark.size());
  if (IsValidUtf8Text(bytes)) return {bytes, IniEncoding::kUtf8, bom};
  // The shape first: it costs no conversion and rules out most files that are not Shift-JIS.
  if (!bom && HasShiftJisShape(bytes) && Cp932RoundTrips(bytes, DecodeCp932(bytes)))
    return {bytes, IniEncoding::kShiftJis, false};
  return {bytes, IniEncoding::kMixed, bom};
}

// A stored value as text: one that is not UTF-8 is read as Shift-JIS where it converts without
// loss, and as its bytes otherwise.
std::string ValueText(std::string_view raw, IniEncoding encoding) {
  if (encoding == IniEncoding::kUtf8 || IsValidUtf8Text(raw)) return std::string(raw);
  std::string decoded = DecodeCp932(raw);
  if (!Cp932RoundTrips(raw, decoded)) return std::string(raw);
  return decoded;
}

// `text` ends with a line end.
bool LastLineIsBlank(std::string_view text) {
  text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text.empty() || text.back() == '\n';
}

// Makes the key hold the value in `text`, every other byte unchanged.
void SetValue(std::string& text, IniEncoding encoding, const IniAssignment& a) {
  IniEntry entry = FindIniEntry(text, encoding, a.section, a.key);
  const std::string stored = EncodeIniValue(a.value);
  if (entry.key_found) {
    text.replace(entry.value_begin, entry.value_end - entry.value_begin, stored);
    return;
  }
  const std::string_view line_end = FirstLineEnd(text);
  // The file's last line may lack its line end, or end in a lone CR, which a line end then
  // completes rather than follows: its value must not gain a CR.
  auto end_last_line = [&](std::string& where, size_t at) {
    if (at > 0 && where[at - 1] == '\r') where.insert(at, "\n");
    else where.insert(at, line_end);
  };
  std::string line(a.key);
  line += '=';
  line += stored;
  line += line_end;
  if (entry.section_found) {
    if (entry.insert_needs_line_end) {
      end_last_line(text, entry.insert_at);
      entry.insert_at = text.size();
    }
    text.insert(entry.insert_at, line);
    return;
  }
  if (!text.empty() && text.back() != '\n') end_last_line(text, text.size());
  if (!text.empty() && !LastLineIsBlank(text)) text += line_end;  // for a reader of the file
  text += '[';
  text += a.section;
  text += ']';
  text += line_end;
  text += line;
}

}  // namespace

SettingsWriteError::SettingsWriteError(std::string_view file_name)
    : std::runtime_error(std::string(file_name) + " に書き込めません") {}

IniStore::IniStore(std::string path) : path_(std::move(path)) {}

std::string IniStore::Read(std::string_view section, std::string_view key,
                           std::string_view def) const {
  CheckNames(section, key);
  std::string bytes;
  if (ReadSettingsFile(path_, bytes) != FileRead::kRead) return std::string(def);
  FileText file = Classify(bytes);
  IniEntry entry = FindIniEntry(file.text, file.encoding, section, key);
  if (!entry.key_found) return std::string(def);
  std::string_view raw = file.text.substr(entry.value_begin, entry.value_end - entry.value_begin);
  std::string value = DecodeIniValue(ValueText(raw, file.encoding));
  value.resize(CutAtCharBoundary(value, kMaxValueBytes).size());
  return value;
}

void IniStore::Write(std::string_view section, std::string_view key, std::string_view value) {
  const IniAssignment one{section, key, value};
  WriteAll(std::span<const IniAssignment>(&one, 1));
}

void IniStore::WriteAll(std::span<const IniAssignment> assignments) {
  for (const IniAssignment& a : assignments) CheckNames(a.section, a.key);
  std::string bytes;
  // A file that exists but cannot be read must not be replaced by one that lacks its content,
  // and a FIFO or device of the name is no settings file to replace.
  if (ReadSettingsFile(path_, bytes) > FileRead::kMissing) throw SettingsWriteError(BaseName(path_));

  FileText file = Classify(bytes);
  IniEncoding encoding = file.encoding;
  std::string text;
  if (encoding == IniEncoding::kShiftJis) {
    text = DecodeCp932(file.text);  // loss-free, as Classify found
    encoding = IniEncoding::kUtf8;
  } else {
    text.assign(file.text);
  }
  bytes.clear();
  bytes.shrink_to_fit();

  for (const IniAssignment& a : assignments) SetValue(text, encoding, a);
  if (file.had_byte_order_mark) text.insert(0, kByteOrderMark);

  const std::string folder = FolderOf(path_);
  if (!IsExistingFolder(folder) && !MakeFolders(folder)) throw SettingsWriteError(BaseName(path_));
  OutputFile out;
  OutputFile::Options options;
  options.refuse_special = true;
  if (!out.Open(path_, OutputFile::Mode::Replace, options, nullptr))
    throw SettingsWriteError(BaseName(path_));
  try {
    out.Write(text);
    out.Close();
  } catch (const FileWriteError&) {
    throw SettingsWriteError(BaseName(path_));
  }
}

}  // namespace kova
