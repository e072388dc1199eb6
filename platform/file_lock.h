#pragma once
// Locks on the whole of an open file, so that two of our processes never mix their writes of
// one file in place: a writer in place holds the exclusive lock from its first byte (before it
// cuts the file to its new length) until its flush, and a reader of the settings file the shared
// one while it reads. They are open-file-description locks: held by the open file, not the
// process, so two threads or two opens of one program exclude each other too, and the lock ends
// with the last descriptor of the open file. Advisory: a program that takes no lock is not kept
// out. Taken on regular files only; a FIFO or device has no content to tear, and a writer must
// never wait on one for ever.

namespace kova {

enum class FileLockKind { kShared, kExclusive };

// Waits until the open file `fd` holds the lock on its whole length. 0 when it is held, and
// also when the file system keeps no locks (some network shares: ENOLCK, EINVAL), where the work
// goes on without one rather than fail; EINTR when a signal came first, so a program that stops
// on a signal is not kept waiting.
int WaitForFileLock(int fd, FileLockKind kind);

}  // namespace kova
