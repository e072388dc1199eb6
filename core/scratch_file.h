#pragma once
// A temporary file that has no name in any folder, so no exit of the process, a kill included,
// leaves it behind: made unnamed (O_TMPFILE) where the file system can, else made with a name
// (".kova-" and six random characters) that is removed at once.

#include <string>

namespace kova {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Makes the file in `folder`, open to read and write. False when it cannot be made; `error`
  // then reads "<folder>: <reason>".
  bool Create(const std::string& folder, std::string* error);

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Where temporary files go: $TMPDIR when it is set and not empty, else /tmp.
std::string TemporaryFolder();

}  // namespace kova
