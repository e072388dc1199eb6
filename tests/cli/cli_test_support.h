#pragma once
// What the tests that run the kova-cli program share: a run's outcome and a file's bytes.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kova::cli_test {

// A finished run of kova-cli: its exit status and what it wrote on its two streams.
struct RunResult {
  int status = -1;
  std::string out, err;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kova::cli_test
