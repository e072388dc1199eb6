// The settings file's round trip, for any file: every key written reads back as written, every
// line the writes do not touch keeps its bytes, the keys not written read as before, and a second
// save of the same keys changes nothing.
//
// An input is a few assignments, then the file's bytes:
//   count byte (1 to 8 assignments), then per assignment: section, key, value; a name is one
//   byte that picks a name of the program's own (below 0xC0) or, from 0xC0 on, a length byte
//   and that many bytes; a value is a length byte and that many bytes. The rest is the file.
// An input too short for its assignments uses what it has, so every input is a case.
//
// A failure prints what was found and aborts, which both the fuzzer and the test program report.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/text_encoding.h"
#include "settings/ini_store.h"
#include "settings/ini_value.h"
#include "tests/common/escaped.h"

namespace {

using kova::IniAssignment;
using kova::IniStore;

// The program's own names, and a few others that files of other programs hold.
constexpr std::array<std::string_view, 8> kSections = {
    "設定", "検索", "見出し", "S", "ゾーン", "表", "a", "Ｘ"};
constexpr std::array<std::string_view, 10> kKeys = {
    "Save Folder", "Find Folder", "List0", "List9", "Head0", "Head5", "k", "キー", "表", "K"};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}
  bool empty() const { return at_ >= bytes_.size(); }
  uint8_t Byte() { return empty() ? 0 : static_cast<uint8_t>(bytes_[at_++]); }
  std::string Bytes(size_t n) {
    std::string out(bytes_.substr(std::min(at_, bytes_.size()), n));
    at_ += out.size();
    return out;
  }
  std::string Rest() { return Bytes(bytes_.size()); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// A name the store accepts, as the program's names are: valid UTF-8, no line end, no blanks at
// either end, and no "]" in a section, no "=" or leading "[" in a key.
std::string UsableName(std::string raw, bool section) {
  std::string name;
  kova::AppendWellFormedUtf8(raw, name);
  std::string kept;
  for (char c : name)
    if (c != '\r' && c != '\n' && c != '\0' && !(section ? c == ']' : c == '='))
      kept += c;
  kept = std::string(kova::TrimIniBlanks(kept));
  while (!section && !kept.empty() && kept.front() == '[') kept = std::string(kova::TrimIniBlanks(kept.substr(1)));
  return kept.empty() ? "n" : kept;
}

std::string Name(Input& in, bool section) {
  const uint8_t pick = in.Byte();
  if (pick < 0xC0)
    return std::string(section ? kSections[pick % kSections.size()] : kKeys[pick % kKeys.size()]);
  return UsableName(in.Bytes(in.Byte()), section);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) std::abort();
}

[[noreturn]] void Fail(const std::string& what, const std::string& file) {
  std::fprintf(stderr, "ini round trip: %s\nfile: %s\n", what.c_str(), kova::test::Escaped(file).c_str());
  std::abort();
}

std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Line contents, line ends (LF, and the CR of CR LF) excluded.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    if (end > pos && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(pos, end - pos));
    pos = next;
  }
  return lines;
}

// The folder the cases' files are made in, removed when the program ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    path_ = (std::filesystem::temp_directory_path() / "kova-ini-fuzz-XXXXXX").string();
    if (::mkdtemp(path_.data()) == nullptr) std::abort();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& Scratch() {
  static const ScratchFolder folder;
  return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const int count = in.Byte() % 8 + 1;
  std::vector<std::array<std::string, 3>> writes;
  for (int i = 0; i < count; ++i) {
    std::string section = Name(in, true);
    std::string key = Name(in, false);
    std::string value = in.Bytes(in.Byte());
    writes.push_back({std::move(section), std::move(key), std::move(value)});
  }
  const std::string old_file = in.Rest();
  const std::string path = Scratch() + "/KOVA.INI";
  WriteFile(path, old_file);
  IniStore store(path);

  // The keys written, by the names they are found by.
  std::map<std::pair<std::string, std::string>, std::string> expected;
  std::vector<std::pair<std::string, std::string>> others;  // pairs of names not written
  for (const auto& w : writes) expected[{Folded(w[0]), Folded(w[1])}] = w[2];
  for (const auto& s : writes)
    for (const auto& k : writes)
      if (!expected.count({Folded(s[0]), Folded(k[1])})) others.push_back({s[0], k[1]});
  std::vector<std::string> reads_before;
  for (const auto& [section, key] : others) reads_before.push_back(store.Read(section, key, "\x01"));

  const bool bom = old_file.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const std::string_view old_text = std::string_view(old_file).substr(bom ? 3 : 0);
  // A line a write may rewrite: a key line whose key, read as its bytes or as Shift-JIS, is a
  // key written. Told apart without the store's own reading, so the check does not lean on it.
  const std::vector<std::string> old_lines = Lines(old_text);
  std::vector<bool> rewritten(old_lines.size(), false);
  for (size_t i = 0; i < old_lines.size(); ++i) {
    const size_t eq = old_lines[i].find('=');
    if (eq == std::string::npos) continue;
    const std::string_view raw = kova::TrimIniBlanks(std::string_view(old_lines[i]).substr(0, eq));
    for (const auto& w : writes)
      if (Folded(raw) == Folded(w[1]) || Folded(kova::DecodeCp932(raw)) == Folded(w[1]))
        rewritten[i] = true;
  }

  std::vector<IniAssignment> assignments;
  for (const auto& w : writes) assignments.push_back({w[0], w[1], w[2]});
  try {
    store.WriteAll(assignments);
  } catch (const kova::SettingsWriteError& e) {
    Fail(std::string("the save failed: ") + e.what(), old_file);
  }
  const std::string new_file = ReadFile(path);

  for (const auto& w : writes) {
    const std::string& want = expected[{Folded(w[0]), Folded(w[1])}];
    const std::string got = store.Read(w[0], w[1], "\x01");
    if (got != kova::CutAtCharBoundary(want, IniStore::kMaxValueBytes))
      Fail("[" + kova::test::Escaped(w[0]) + "] " + kova::test::Escaped(w[1]) + " reads " + kova::test::Escaped(got) +
               ", written " + kova::test::Escaped(want),
           new_file);
  }
  for (size_t i = 0; i < others.size(); ++i) {
    const std::string now = store.Read(others[i].first, others[i].second, "\x01");
    if (now != reads_before[i])
      Fail("[" + kova::test::Escaped(others[i].first) + "] " + kova::test::Escaped(others[i].second) +
               ", not written, read " + kova::test::Escaped(reads_before[i]) + " and now " + kova::test::Escaped(now),
           old_file + "\n---\n" + new_file);
  }

  // The old lines the save did not rewrite stand in the new file in their order, byte for byte
  // (the last one may have gained its line end).
  if (bom != (new_file.compare(0, 3, "\xEF\xBB\xBF") == 0)) Fail("the byte-order mark changed", new_file);
  const std::vector<std::string> new_lines = Lines(std::string_view(new_file).substr(bom ? 3 : 0));
  size_t at = 0;
  for (size_t i = 0; i < old_lines.size(); ++i) {
    if (rewritten[i]) continue;
    std::string line = old_lines[i];
    auto same = [&](const std::string& other) {
      if (other == line) return true;
      // A last line without its line end is completed by the file's own line end, CR LF too.
      return i + 1 == old_lines.size() && old_text.back() != '\n' && other == line + "\r";
    };
    while (at < new_lines.size() && !same(new_lines[at])) ++at;
    if (at == new_lines.size())
      Fail("line " + std::to_string(i + 1) + " (" + kova::test::Escaped(line) + ") was changed or lost",
           old_file + "\n---\n" + new_file);
    ++at;
  }

  try {
    store.WriteAll(assignments);
  } catch (const kova::SettingsWriteError& e) {
    Fail(std::string("the second save failed: ") + e.what(), new_file);
  }
  if (ReadFile(path) != new_file) Fail("a second save changed the file", new_file + "\n---\n" + ReadFile(path));
  return 0;
}
