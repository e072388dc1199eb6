#include "cli/options.h"

#include <getopt.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace kova::cli {

std::string UsageText() {
  return
      "Usage: kova-cli [options] FOLDER\n"
      "Lists every file under FOLDER and its sub-folders, ordered by folder path and name:\n"
      "folder, name, size, attributes, date, time.\n"
      "\n"
      "  -e, --ext TEXT           only files whose name ends in TEXT (active for 3 bytes,\n"
      "                           letter case ignored), as the window's extension box\n"
      "  -f, --format FORMAT      csv: comma lines, as the window's CSV file (default)\n"
      "                           txt: TAB lines, as the window's text file\n"
      "                           clip: a TAB after every field, as the clipboard's text\n"
      "                           sheet: CSV for spreadsheets: fields quoted where needed,\n"
      "                           no name read as a formula\n"
      "                           xlsx: a workbook (never to a terminal)\n"
      "  -H, --header             begin with the heading line\n"
      "  -o, --output FILE        write FILE instead of standard output; it is replaced\n"
      "                           only once complete; - is standard output\n"
      "  -E, --encoding ENCODING  utf-8 (default), utf-8-bom (with a byte-order mark, which\n"
      "                           spreadsheet programs look for; the default of sheet)\n"
      "                           or cp932 (Shift-JIS)\n"
      "      --count              print only the number of files\n"
      "      --capacity           print the total and free space of FOLDER's volume\n"
      "      --compare OLD        print what was added, removed, changed or moved since\n"
      "                           the list file OLD: one line per difference, its first\n"
      "                           field 追加, 削除, 変更 or 移動; the counts on standard error\n"
      "      --with NEW           with --compare: compare with the list file NEW instead\n"
      "                           of a survey (no FOLDER)\n"
      "      --memory SIZE        the memory the list may take before it goes to sorted\n"
      "                           runs in temporary files, merged as it is written (the\n"
      "                           same list): e.g. 512M or 4G; by default a quarter of\n"
      "                           the memory the process may use\n"
      "      --temp-dir DIR       where those runs go (default $TMPDIR, else /tmp); they\n"
      "                           have no name and go with the process\n"
      "  -q, --quiet              no progress display\n"
      "  -h, --help               this text\n"
      "      --version            the program's version\n"
      "\n"
      "Exit status: 0 done, 1 FOLDER cannot be read or the output cannot be written,\n"
      "2 a usage error, 130 interrupted (143 for SIGTERM). With --compare, as diff(1):\n"
      "0 no difference, 1 differences, 2 trouble.\n";
}

namespace {

// Values of the options that have no short letter.
enum : int { kCount = 256, kCapacity, kVersion, kCompare, kWith, kMemory, kTempDir };

// A leading "-": operands come back in order as option 1, whatever POSIXLY_CORRECT says, so
// FOLDER may stand before or after the options. ":" after it: a missing value is reported as ':'
// rather than printed by getopt itself.
constexpr char kShortOptions[] = "-:e:f:Ho:E:qh";

constexpr struct option kLongOptions[] = {
    {"ext", required_argument, nullptr, 'e'},
    {"format", required_argument, nullptr, 'f'},
    {"header", no_argument, nullptr, 'H'},
    {"output", required_argument, nullptr, 'o'},
    {"encoding", required_argument, nullptr, 'E'},
    {"count", no_argument, nullptr, kCount},
    {"capacity", no_argument, nullptr, kCapacity},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"compare", required_argument, nullptr, kCompare},
    {"with", required_argument, nullptr, kWith},
    {"memory", required_argument, nullptr, kMemory},
    {"temp-dir", required_argument, nullptr, kTempDir},
    {nullptr, 0, nullptr, 0},
};

// The name the user gave for option `code`: "-e" or "--ext" (the full name also when an
// abbreviation was typed), from the argument getopt has just read.
std::string OptionName(int code, const char* arg) {
  const bool long_form = arg != nullptr && std::strncmp(arg, "--", 2) == 0;
  if (long_form || code >= kCount)
    for (const option& o : kLongOptions)
      if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
  return std::string{'-', static_cast<char>(code)};
}

bool IsKnownCode(int code) {
  for (const option& o : kLongOptions)
    if (o.name != nullptr && o.val == code) return true;
  return false;
}

// "--count --capacity" for "c": the long options that `prefix` abbreviates.
std::string LongNamesStartingWith(const std::string& prefix) {
  std::string names;
  for (const option& o : kLongOptions)
    if (o.name != nullptr && std::strncmp(o.name, prefix.c_str(), prefix.size()) == 0)
      names += (names.empty() ? "--" : " --") + std::string(o.name);
  return names;
}

// The value words an option takes, for the messages.
const char* ValueWords(int code) {
  switch (code) {
    case 'e': return "a TEXT";
    case 'f': return "csv, txt, clip, sheet or xlsx";
    case 'o': return "a FILE";
    case 'E': return "utf-8, utf-8-bom or cp932";
    case kCompare:
    case kWith: return "a list FILE";
    case kMemory: return "a SIZE";
    case kTempDir: return "a DIR";
    default: return "a value";
  }
}

bool ParseForm(const std::string& v, OutputForm& out) {
  if (v == "csv") out = OutputForm::Csv;
  else if (v == "txt") out = OutputForm::Txt;
  else if (v == "clip") out = OutputForm::Clip;
  else if (v == "sheet") out = OutputForm::Sheet;
  else if (v == "xlsx") out = OutputForm::Xlsx;
  else return false;
  return true;
}

bool ParseEncoding(const std::string& v, TextEncoding& out) {
  if (v == "utf-8" || v == "utf8" || v == "UTF-8") out = TextEncoding::Utf8;
  else if (v == "utf-8-bom" || v == "utf8-bom" || v == "UTF-8-BOM") out = TextEncoding::Utf8Bom;
  else if (v == "cp932" || v == "CP932" || v == "shift-jis") out = TextEncoding::Cp932;
  else return false;
  return true;
}

// A size in bytes: digits, then K, M, G or T (powers of 1024, either case, an "iB" or "B"
// after them allowed); false for anything else, for 0 and for more than 64 bits hold.
bool ParseSize(const std::string& v, uint64_t& out) {
  size_t i = 0;
  uint64_t n = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
    const uint64_t digit = static_cast<uint64_t>(v[i] - '0');
    if (n > (UINT64_MAX - digit) / 10) return false;
    n = n * 10 + digit;
    ++i;
  }
  if (i == 0) return false;
  int shift = 0;
  std::string unit = v.substr(i);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!unit.empty() && std::string("KMGT").find(unit[0]) != std::string::npos) {
    shift = 10 * (1 + static_cast<int>(std::string("KMGT").find(unit[0])));
    unit.erase(0, 1);
    if (unit == "IB" || unit == "B") unit.clear();
  } else if (unit == "B") {
    unit.clear();
  }
  if (!unit.empty() || n == 0) return false;
  if (shift > 0 && n > (UINT64_MAX >> shift)) return false;
  out = n << shift;
  return true;
}

// getopt keeps its place in globals: one parse at a time.
std::mutex g_getopt_lock;

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  // getopt wants a writable argv with the program's name first.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back("kova-cli");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  Options o;
  bool have_folder = false;
  bool encoding_given = false;
  auto fail = [](std::string e) { return ParseResult{std::nullopt, std::move(e)}; };
  auto take_folder = [&](const char* a) -> bool {
    if (have_folder) return false;
    o.folder = a;
    have_folder = true;
    return true;
  };

  std::lock_guard<std::mutex> lock(g_getopt_lock);
  optind = 0;  // 0 starts afresh, also after an earlier parse stopped half-way
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (code == -1) break;
    // The argument just read: where an error names what the user typed.
    const char* last = argv[optind - 1];
    switch (code) {
      case 1:
        if (!take_folder(optarg)) return fail(std::string("only one FOLDER can be surveyed: '") +
                                              optarg + "'");
        break;
      case 'e': o.extension = optarg; break;
      case 'f':
        if (!ParseForm(optarg, o.form))
          return fail(std::string("unknown format '") + optarg +
                      "': use csv, txt, clip, sheet or xlsx");
        break;
      case 'o':
        if (*optarg == '\0') return fail("option " + OptionName(code, last) + " needs a FILE");
        // "-" is standard output, as with most tools; "./-" names a file called "-".
        o.output = std::strcmp(optarg, "-") == 0 ? std::string() : std::string(optarg);
        break;
      case 'E':
        if (!ParseEncoding(optarg, o.encoding))
          return fail(std::string("unknown encoding '") + optarg +
                      "': use utf-8, utf-8-bom or cp932");
        encoding_given = true;
        break;
      case 'H': o.header = true; break;
      case 'q': o.quiet = true; break;
      case 'h': o.help = true; break;
      case kCount: o.count_only = true; break;
      case kCapacity: o.capacity = true; break;
      case kVersion: o.version = true; break;
      case kCompare:
      case kWith:
        if (*optarg == '\0') return fail("option " + OptionName(code, last) + " needs a list FILE");
        (code == kCompare ? o.compare_old : o.compare_with) = optarg;
        break;
      case kMemory:
        if (!ParseSize(optarg, o.memory))
          return fail(std::string("invalid size '") + optarg +
                      "' for --memory: use a number of bytes, or one with K, M, G or T (512M, 4G)");
        break;
      case kTempDir:
        if (*optarg == '\0') return fail("option " + OptionName(code, last) + " needs a DIR");
        o.temp_dir = optarg;
        break;
      case ':':
        return fail("option " + OptionName(optopt, last) + " needs " + ValueWords(optopt));
      case '?':
      default: {
        if (optopt == 0) {
          // An unknown or ambiguous long option: name it as typed, without its value.
          std::string typed = last;
          if (auto eq = typed.find('='); eq != std::string::npos) typed.resize(eq);
          const std::string matches = LongNamesStartingWith(typed.substr(2));
          if (matches.find(' ') != std::string::npos)
            return fail("option '" + typed + "' is ambiguous: " + matches);
          return fail("unknown option '" + typed + "'");
        }
        // A known option reported here is a long one given a value: short options that take
        // none cannot be given one, and those that take one are reported as ':'.
        if (IsKnownCode(optopt)) return fail("option " + OptionName(optopt, "--") + " takes no value");
        return fail(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
      }
    }
  }
  // After "--" every argument is an operand, also one that begins with "-".
  for (int i = optind; i < argc; ++i)
    if (!take_folder(argv[i]))
      return fail(std::string("only one FOLDER can be surveyed: '") + argv[i] + "'");

  if (!o.compare_with.empty()) {
    if (o.compare_old.empty()) return fail("--with needs --compare OLD");
    if (have_folder) return fail("--with NEW takes the place of FOLDER: '" + o.folder + "'");
    have_folder = true;
  }
  if (!o.compare_old.empty() && o.form == OutputForm::Xlsx)
    return fail("--compare writes lines: use -f csv, txt, clip or sheet");
  if (!o.compare_old.empty() && (o.count_only || o.capacity))
    return fail(std::string("--compare cannot be given with ") + (o.count_only ? "--count" : "--capacity"));
  if (!o.help && !o.version && !have_folder) return fail("no FOLDER given");
  // The sheet is for spreadsheet programs, which take a file for UTF-8 only by its mark.
  if (o.form == OutputForm::Sheet && !encoding_given) o.encoding = TextEncoding::Utf8Bom;
  return {o, {}};
}

}  // namespace kova::cli
