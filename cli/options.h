#pragma once
// The command line of kova-cli, read with getopt_long: short options may be grouped ("-Hq",
// "-Hecsv"), long ones abbreviated and given as "--name=value", and FOLDER may stand anywhere;
// after "--" every argument is an operand.
//
//   -e, --ext TEXT             extension filter, as the window's extension box
//   -f, --format FORMAT        csv | txt | clip | sheet | xlsx (default csv)
//   -H, --header               the heading line first
//   -o, --output FILE          replace FILE once complete; "-" is standard output
//   -E, --encoding ENCODING    utf-8 | utf-8-bom | cp932 (default utf-8; utf-8-bom for sheet)
//       --count                only the number of files
//       --capacity             the capacity text of FOLDER's volume
//       --compare OLD          compare the list file OLD with the survey of FOLDER
//       --with NEW             ... or with the list file NEW, in place of FOLDER
//       --memory SIZE          the memory budget of the list (512M, 4G); past it, sorted
//                              runs in temporary files; default a quarter of what the
//                              process may use
//       --temp-dir DIR         where the runs go (default $TMPDIR, else /tmp)
//   -q, --quiet                no progress display
//   -h, --help                 the usage text
//       --version              the program's version
//
// Also accepted as encodings: utf8, UTF-8, utf8-bom, UTF-8-BOM, CP932, shift-jis.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/export_writer.h"

namespace kova::cli {

enum class OutputForm {
  Csv,    // comma lines, unquoted, as the window's CSV file
  Txt,    // TAB lines, as the window's text file
  Clip,   // a TAB after every field, as the clipboard's text
  Sheet,  // the spreadsheet CSV: quoted where needed, no name read as a formula
  Xlsx,   // a workbook whose cells carry their types
};

struct Options {
  std::string folder;
  std::string extension;  // as the window's extension box: filters only when exactly 3 bytes
  OutputForm form = OutputForm::Csv;
  bool header = false;
  std::string output;  // empty: standard output (given as "-")
  TextEncoding encoding = TextEncoding::Utf8;
  bool count_only = false;
  bool capacity = false;
  std::string compare_old;   // --compare: the list file to compare with; empty: none
  std::string compare_with;  // --with: the list file that takes the survey's place
  uint64_t memory = 0;    // --memory in bytes; 0: the default budget
  std::string temp_dir;   // --temp-dir; empty: $TMPDIR, else /tmp
  bool quiet = false;
  bool help = false;
  bool version = false;
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;  // set when options is empty
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace kova::cli
