// Runs the settings file's round-trip target without a fuzzer: over every file of the seed
// folders given, then over inputs made by a generator of fixed seed, so each run tries the same
// cases and a failure can be run again.
//
//   ini_round_trip_test [--generated N] [SEED_FOLDER...]
//
// The generated files mix what settings files hold: the program's sections and keys in UTF-8
// and in Shift-JIS, lines of other programs, values of both encodings and of stray bytes, CR LF
// and LF and a last line without its end, a byte-order mark, names in other cases of letters.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

class Generator {
 public:
  explicit Generator(uint64_t seed) : random_(seed) {}

  std::string Input() {
    std::string input;
    const int count = Below(8);
    input += static_cast<char>(count);
    for (int i = 0; i <= count; ++i) {
      Name(input);
      Name(input);
      const std::string value = Value();
      input += static_cast<char>(std::min<size_t>(value.size(), 255));
      input += value.substr(0, 255);
    }
    return input + File();
  }

 private:
  int Below(int n) { return static_cast<int>(random_() % static_cast<uint64_t>(n)); }

  void Name(std::string& input) {
    if (Below(6) > 0) {
      input += static_cast<char>(Below(0xC0));  // one of the target's own names
      return;
    }
    std::string name = Pick({"s", "S", "save folder", "LIST0", "head0", "x y", "日本", "k"});
    input += static_cast<char>(0xC0);
    input += static_cast<char>(name.size());
    input += name;
  }

  std::string Pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + Below(static_cast<int>(choices.size())));
  }

  std::string ShiftJis(const std::string& utf8) {
    std::string out;
    encoder_.Append(utf8, out);
    return out;
  }

  std::string Text() {
    std::string text = Pick({"txt", "パス名", "ファイル名", "日本", "表", "ソフト", "ゾーン",
                             "/home/a/フォルダ", "  blanks  ", "\"quoted\"", "a\\b", "÷", "ｶﾅ", ""});
    return Below(3) == 0 ? ShiftJis(text) : text;
  }

  std::string Value() {
    switch (Below(5)) {
      case 0: {  // bytes of no encoding
        std::string bytes;
        for (int n = Below(12); n > 0; --n) bytes += static_cast<char>(random_());
        return bytes;
      }
      case 1: return Text() + "\r\n" + Text();
      default: return Text();
    }
  }

  std::string SectionName() {
    std::string name = Pick({"設定", "検索", "見出し", "S", "ゾーン", "表", "Ｘ", "other"});
    return Below(2) == 0 ? ShiftJis(name) : name;
  }

  std::string KeyName() {
    std::string name = Pick({"Save Folder", "Find Folder", "List0", "List9", "Head0", "Head5",
                             "k", "キー", "表", "list0", "HEAD0", "x"});
    return Below(3) == 0 ? ShiftJis(name) : name;
  }

  std::string File() {
    std::string file = Below(8) == 0 ? "\xEF\xBB\xBF" : "";
    const std::string line_end = Below(2) == 0 ? "\r\n" : "\n";
    for (int n = Below(16); n > 0; --n) {
      switch (Below(7)) {
        case 0: case 1: file += "[" + SectionName() + "]"; break;
        case 2: file += Pick({"", "; ", "# ", " "}) + Text(); break;
        case 3: file += "[" + SectionName(); break;  // a heading without its "]"
        default: file += Pick({"", " "}) + KeyName() + Pick({"=", " = "}) + Value(); break;
      }
      if (Below(20) == 0) file += static_cast<char>(0x80 + Below(0x80));
      file += n == 1 && Below(4) == 0 ? "" : (Below(10) == 0 ? "\r" : line_end);
    }
    return file;
  }

  std::mt19937_64 random_;
  kova::Cp932Encoder encoder_;
};

int RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  long generated = 5000;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--generated" && i + 1 < argc) {
      generated = std::atol(argv[++i]);
    } else {
      folders.push_back(a);
    }
  }
  long seeds = 0;
  for (const std::string& folder : folders) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      RunFile(entry.path());
      ++seeds;
    }
  }
  if (!folders.empty() && seeds == 0) {
    std::fprintf(stderr, "ini_round_trip_test: no seed files in the folders given\n");
    return 1;
  }
  Generator generator(22);
  for (long i = 0; i < generated; ++i) {
    const std::string input = generator.Input();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  std::printf("ini_round_trip_test: %ld seed files, %ld generated inputs, no failure\n", seeds,
              generated);
  return 0;
}
