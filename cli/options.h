#pragma once
// The command line of kova-cli.

#include <optional>
#include <string>
#include <vector>

#include "export/export_writer.h"

namespace kova::cli {

enum class OutputForm { Csv, Txt, Clip };

struct Options {
  std::string folder;
  std::string extension;  // as the window's extension box: filters only when exactly 3 bytes
  OutputForm form = OutputForm::Csv;
  bool header = false;
  std::string output;  // empty: standard output
  TextEncoding encoding = TextEncoding::Utf8;
  bool count_only = false;
  bool capacity = false;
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
