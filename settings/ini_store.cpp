#include "settings/ini_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/bytes.h"
#include "platform/file_lock.h"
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
  // A save that writes the file in place (a hard-linked file, one in a folder we may not
  // write) holds the exclusive lock; the shared one waits for it, so a read never sees half of
  // one save and half of another.
  if (WaitForFileLock(fd, FileLockKind::kShared) != 0) {
    ::close(fd);
    return FileRead::kFailed;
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

// The file's text without a byte-order mark, and what is known of its encoding.
struct FileText {
  std::string_view text;
  IniEncoding encoding;
  bool had_byte_order_mark;
};

// A file of valid UTF-8 throughout (as every file we made is, unless other lines were there
// before) needs no line judged; any other file is read line by line, reads and writes alike.
FileText Classify(std::string_view bytes) {
  bool bom = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (bom) bytes.remove_prefix(kByteOrderMark.size());
  return {bytes, IsValidUtf8Text(bytes) ? IniEncoding::kUtf8 : IniEncoding::kByLine, bom};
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
  const std::string stored = EncodeIniValue(a.value);  // valid UTF-8, whatever the value
  if (entry.key_found) {
    // The line written becomes UTF-8 as a whole, so it reads back as written. Its key is kept
    // when it is ASCII (the same in every encoding); a key of another encoding is written anew,
    // or the line would be judged UTF-8 with the old key's bytes, a name that no longer matches.
    const size_t key_end = entry.value_begin - 1;
    if (IsAscii(std::string_view(text).substr(entry.key_begin, key_end - entry.key_begin))) {
      text.replace(entry.value_begin, entry.value_end - entry.value_begin, stored);
    } else {
      text.replace(entry.key_begin, entry.value_end - entry.key_begin,
                   std::string(a.key) + "=" + stored);
    }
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
  std::string value = DecodeIniValue(IniLineValueText(raw, entry.line_encoding));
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

  // Every line the assignments do not write keeps its bytes, whatever its encoding; the lines
  // written are UTF-8, so a file of valid UTF-8 stays one.
  FileText file = Classify(bytes);
  std::string text(file.text);
  bytes.clear();
  bytes.shrink_to_fit();

  for (const IniAssignment& a : assignments) SetValue(text, file.encoding, a);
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
