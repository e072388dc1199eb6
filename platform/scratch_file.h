#pragma once
// A temporary file for a library that writes only to a file it opens by name: the file has no
// name in any folder (O_TMPFILE), and the name handed out is that of this process's descriptor
// of it (/proc/self/fd/N), so no exit of the process, a kill included, leaves it behind. Where
// the file system has no unnamed files, or /proc is not there, a named file (".kova-" and six
// random characters) is used instead and removed when this is destroyed.

#include <string>

namespace kova {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Makes the file in `folder`. False when it cannot be made; `error` then reads
  // "<folder>: <reason>".
  bool Create(const std::string& folder, std::string* error);

  // The name to open the file by, read and write; the file is read through fd().
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }
  // Whether the file is named in its folder (the fallback): for tests.
  bool named() const { return named_; }

 private:
  int fd_ = -1;
  std::string name_;
  bool named_ = false;
};

// Where temporary files go: $TMPDIR when it is set and not empty, else /tmp.
std::string TemporaryFolder();

}  // namespace kova
