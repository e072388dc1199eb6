#include "cli/options.h"

namespace kova::cli {

std::string UsageText() {
  return
      "Usage: kova-cli [options] FOLDER\n"
      "Lists every file under FOLDER and its sub-folders, ordered by folder path and name:\n"
      "folder, name, size, attributes, date, time.\n"
      "\n"
      "  -e, --ext TEXT           only files whose name ends in TEXT (active for 3 bytes,\n"
      "                           letter case ignored), as the window's extension box\n"
      "  -f, --format csv|txt|clip  comma lines, TAB lines, or a TAB after every field\n"
      "                           (the clipboard's form); default csv\n"
      "  -H, --header             begin with the heading line\n"
      "  -o, --output FILE        write FILE instead of standard output; it is replaced\n"
      "                           only once complete\n"
      "  -E, --encoding utf-8|cp932  default utf-8; cp932 is Shift-JIS\n"
      "      --count              print only the number of files\n"
      "      --capacity           print the total and free space of FOLDER's volume\n"
      "  -q, --quiet              no progress display\n"
      "  -h, --help               this text\n"
      "      --version            the program's version\n"
      "\n"
      "Exit status: 0 done, 1 FOLDER cannot be read or the output cannot be written,\n"
      "2 a usage error, 130 interrupted.\n";
}

namespace {

// "-Hq" stands for "-H -q"; a value-taking letter ends the group: "-Hecsv" is "-H -e csv".
std::vector<std::string> SplitShortGroups(const std::vector<std::string>& in) {
  std::vector<std::string> out;
  bool options_end = false;
  for (const std::string& a : in) {
    if (options_end || a.size() <= 2 || a[0] != '-' || a[1] == '-') {
      if (a == "--") options_end = true;
      out.push_back(a);
      continue;
    }
    size_t i = 1;
    while (i < a.size() && (a[i] == 'H' || a[i] == 'q' || a[i] == 'h') && i + 1 < a.size()) {
      out.push_back(std::string{'-', a[i]});
      ++i;
    }
    out.push_back(std::string(1, '-').append(a, i, std::string::npos));
  }
  return out;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& raw_args) {
  const std::vector<std::string> args = SplitShortGroups(raw_args);
  Options o;
  bool have_folder = false;
  bool options_end = false;
  auto fail = [](std::string e) { return ParseResult{std::nullopt, std::move(e)}; };

  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (options_end || a.empty() || a[0] != '-' || a == "-") {
      if (have_folder) return fail("only one FOLDER can be surveyed: '" + a + "'");
      o.folder = a;
      have_folder = true;
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    // "--name=value" and "-xVALUE" forms.
    std::string name = a, value;
    bool has_value = false;
    if (a.rfind("--", 0) == 0) {
      if (auto eq = a.find('='); eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        has_value = true;
      }
    } else if (a.size() > 2) {
      name = a.substr(0, 2);
      value = a.substr(2);
      has_value = true;
    }
    auto take = [&](std::string& out) -> bool {
      if (has_value) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    auto flag = [&](bool& b) -> bool {
      if (has_value) return false;
      b = true;
      return true;
    };

    std::string v;
    if (name == "-e" || name == "--ext") {
      if (!take(o.extension)) return fail("option " + name + " needs a TEXT");
    } else if (name == "-f" || name == "--format") {
      if (!take(v)) return fail("option " + name + " needs csv, txt or clip");
      if (v == "csv") o.form = OutputForm::Csv;
      else if (v == "txt") o.form = OutputForm::Txt;
      else if (v == "clip") o.form = OutputForm::Clip;
      else return fail("unknown format '" + v + "': use csv, txt or clip");
    } else if (name == "-o" || name == "--output") {
      if (!take(o.output) || o.output.empty()) return fail("option " + name + " needs a FILE");
    } else if (name == "-E" || name == "--encoding") {
      if (!take(v)) return fail("option " + name + " needs utf-8 or cp932");
      if (v == "utf-8" || v == "utf8" || v == "UTF-8") o.encoding = TextEncoding::Utf8;
      else if (v == "cp932" || v == "CP932" || v == "shift-jis") o.encoding = TextEncoding::Cp932;
      else return fail("unknown encoding '" + v + "': use utf-8 or cp932");
    } else if (name == "-H" || name == "--header") {
      if (!flag(o.header)) return fail("option " + name + " takes no value");
    } else if (name == "--count") {
      if (!flag(o.count_only)) return fail("option --count takes no value");
    } else if (name == "--capacity") {
      if (!flag(o.capacity)) return fail("option --capacity takes no value");
    } else if (name == "-q" || name == "--quiet") {
      if (!flag(o.quiet)) return fail("option " + name + " takes no value");
    } else if (name == "-h" || name == "--help") {
      if (!flag(o.help)) return fail("option " + name + " takes no value");
    } else if (name == "--version") {
      if (!flag(o.version)) return fail("option --version takes no value");
    } else {
      return fail("unknown option '" + a + "'");
    }
  }
  if (!o.help && !o.version && !have_folder) return fail("no FOLDER given");
  return {o, {}};
}

}  // namespace kova::cli
