#pragma once
// The one writer of the program's files: kova-cli's output, the window's exports and the
// settings file. Its failures (a full disk, a removed medium, a file that may not be written)
// are reported with the file's name and the system's reason, and it never turns the name into
// something other than what it was.
//
// What the name stands for decides how it is written:
// - A symbolic link (also one that dangles, or a chain of them) stays a link: the file at the
//   end of the chain is written, and made there when it does not exist, as a shell's `>` does.
// - A file that is not regular (a FIFO, a terminal, a device, a socket) is written through in
//   place, never renamed over, and without a lock: a writer must never wait on one of these for
//   ever. With Options::refuse_special it is refused instead.
// - A name of one of the program's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is
//   written through that descriptor, as standard output is: where the shell's redirection
//   points, appending after `>>`. With Options::refuse_special it is refused.
// - A regular file without write permission for its owner is read-only for everyone, root
//   included: "Permission denied".
// - Replace mode, for a regular file: the new content is built in an unnamed temporary file
//   (O_TMPFILE) in the same folder, flushed to the disk and given the name only at Close(), so
//   the name holds the old or the new content and never a part, and a killed process leaves
//   nothing behind. Where the file system has no unnamed files, a named one (".kova-" and six
//   random characters) is used and removed on HUP, INT, PIPE, QUIT, TERM and XFSZ when these
//   would end the process. The new file keeps the old one's mode and owner; where the owner
//   cannot be kept, the set-user-ID and set-group-ID bits are dropped. Should the name have
//   become something other than a regular file by then, it stays, and Close() fails.
//   A file with more than one hard link, a file in a folder the user may not write, and one in
//   a sticky folder (/tmp) that the user may write but not rename over, are written in place
//   instead, so every name of it sees the new content: what is written is held
//   until Close(), which reserves the room first, so a full disk or an interrupt before it
//   leaves the old content whole. Close() holds the file's exclusive lock (file_lock.h) while
//   it writes and flushes, so a second writer in place waits for it.
// - Truncate mode, for the window's exports: the file is emptied when opened and written as the
//   lines come; a failure leaves the lines written before it. An existing regular file is
//   emptied only once its exclusive lock is held, and the lock is kept until Close(). A FIFO
//   without a reader fails at once ("No such device or address") instead of waiting.

#include <sys/stat.h>
#include <sys/types.h>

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
  enum class Mode { Replace, Truncate };
  struct Options {
    // A name that is not a regular file (or a link to one) fails to open: for a file whose old
    // content must be read first, such as the settings file.
    bool refuse_special = false;
    // False forces the named temporary file of file systems without unnamed ones.
    bool unnamed_temporary = true;
  };

  OutputFile() = default;
  ~OutputFile();  // as Abandon()
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False when the file cannot be written; `error` then reads "<path>: <reason>".
  bool Open(std::string path, Mode mode, std::string* error) {
    return Open(std::move(path), mode, Options{}, error);
  }
  bool Open(std::string path, Mode mode, Options options, std::string* error);
  // Throws FileWriteError.
  void Write(std::string_view bytes);
  // Flushes, and gives a Replace file its name. Throws FileWriteError; the old content is then
  // whole (Replace mode) and nothing of the new one is left.
  void Close();
  // Closes without keeping anything of a Replace file. Never throws.
  void Abandon() noexcept;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // The file that is written: the end of the link chain.
  const std::string& target() const { return target_; }
  // Whether the entry `name` in `folder` is this output or its temporary file (same device and
  // inode), so a survey of the folder being written can leave it out. A cheap name test first.
  bool IsThisOutput(std::string_view folder, std::string_view name) const;

 private:
  enum class Way { Closed, Stream, Temporary, HeldInPlace };

  // 0 or an errno; sets fd_ and way_.
  int OpenTemporary(bool unnamed);
  // Writes through a copy of the program's own descriptor; false with errno set.
  bool OpenOwnDescriptor(int descriptor);
  // What every way of opening ends with, once fd_ and way_ are set: notes the file written (for
  // IsThisOutput) and makes the buffer's room. True.
  bool Opened();
  void KeepOwnerAndMode(const struct stat& old);
  int LinkUnnamed(const std::string& name);
  void Flush();
  void WriteOut(std::string_view bytes);  // all of it to fd_; throws FileWriteError
  void CommitTemporary();
  void CommitHeldInPlace();
  [[noreturn]] void Fail(int error_number);
  [[noreturn]] void Fail(const char* reason);
  void ReleaseTemporaryName(bool remove) noexcept;

  int fd_ = -1;
  int dir_fd_ = -1;  // the target's folder while names are made or replaced in it
  Way way_ = Way::Closed;
  std::string path_;
  std::string target_;
  std::string target_name_;  // last component of target_
  std::string temp_name_;    // a named temporary file's name in the folder, empty for none
  int temp_slot_ = -1;       // its place among the names removed on a signal
  uint64_t written_ = 0;       // bytes written to fd_
  uint64_t written_back_ = 0;  // of them, those whose writing to the disk has been started
  bool target_existed_ = false;
  bool keep_owner_and_mode_ = false;  // of keep_from_, the file replaced
  struct stat keep_from_ {};
  dev_t target_dev_ = 0;  // the file that was there at Open()
  ino_t target_ino_ = 0;
  dev_t written_dev_ = 0;  // the file being written
  ino_t written_ino_ = 0;
  std::string buffer_;
};

// Removes the named temporary files of every output not yet closed, for a signal handler that
// ends the process at once: only calls that are safe in a handler.
void RemoveTemporaryOutputsOnSignal() noexcept;

}  // namespace kova
