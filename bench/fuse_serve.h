#pragma once
// What the benchmark file systems (slow_fs, synthetic_fs) share about serving a FUSE session:
// mounting, the threads, and lookups in parallel.
//
// Lookups of different names in one folder are served at once only when the file system asks
// for parallel directory operations; without them the kernel holds a folder's lock across each
// lookup in it, and a benchmark measures that lock rather than the client. libfuse before 3.16
// never passes the request on even when asked, so the answer to the kernel's INIT request gets
// the flag on its way out (a custom writer of the session's device). It uses the low-level
// interface, which lets it see that answer.

#define FUSE_USE_VERSION 312

#include <fuse_lowlevel.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace bench_fuse {

// The arguments, with each "--NAME VALUE" of the options `valued` joined into "--NAME=VALUE",
// the form fuse_opt reads.
std::vector<std::string> JoinValues(int argc, char** argv,
                                    std::initializer_list<std::string_view> valued);

// Reads FUSE's own options (-f, -s, -o ..., the mount point) into `opts`. Returns -1 when the
// file system is to be mounted, else the exit status: 0 after -h or -V, `usage()`'s without a
// mount point, 2 for an option FUSE does not know.
int ReadCommandLine(fuse_args* args, fuse_cmdline_opts* opts, int (*usage)());

// For the file system's init callback: asks for parallel directory operations where the kernel
// offers them (`parallel` true) or makes sure they are off (false).
void WantParallelDirops(fuse_conn_info* conn, bool parallel);

// Mounts the session of `ops` at opts.mountpoint, goes to the background unless
// opts.foreground, and serves requests (on one thread with opts.singlethread, else on up to
// opts.max_threads) until unmounted or signalled; then unmounts. `serving` runs once the
// serving process is the final one, `served` when the serving has ended, before the unmount.
// Returns the process's exit status: 0 after a clean end.
int Serve(fuse_args* args, const fuse_lowlevel_ops& ops, const fuse_cmdline_opts& opts,
          const std::function<void()>& serving = {}, const std::function<void()>& served = {});

}  // namespace bench_fuse
