#pragma once
// A file written through a large buffer, whose failures (a full disk, a removed medium) are
// reported with the file's name and the system's reason instead of being lost.

#include <stdexcept>
#include <string>
#include <string_view>

namespace kova {

class FileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputFile {
 public:
  enum class Mode {
    Truncate,  // create or empty the named file and write into it
    Replace,   // write a temporary file beside it; Close() renames it over the name, so an
               // interrupted run never leaves a half-written file
  };

  OutputFile() = default;
  ~OutputFile();  // closes; a Replace file not closed is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False when the file cannot be created; `error` then says why.
  bool Open(std::string path, Mode mode, std::string* error);
  // Throws FileWriteError.
  void Write(std::string_view bytes);
  // Flushes and closes (and renames, for Replace). Throws FileWriteError.
  void Close();
  // Closes without keeping anything of a Replace file. Never throws.
  void Abandon() noexcept;
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  void Flush();
  [[noreturn]] void Fail(const std::string& what);

  int fd_ = -1;
  Mode mode_ = Mode::Truncate;
  std::string path_;
  std::string temp_path_;
  std::string buffer_;
};

}  // namespace kova
