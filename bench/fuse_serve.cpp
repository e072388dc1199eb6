/*
 * Runs a low-level FUSE session whose replies pass through a custom writer able to edit the
 * kernel's INIT answer. WantParallelDirops, called from the init callback, records the wish in a
 * process-wide flag, and Send reads it when the first successful INIT answer leaves, so the wish
 * must be recorded before that. Neither flag is ever reset, so at most one answer per process is
 * edited.
 */
#include "fuse_serve.h"

#include <linux/fuse.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace bench_fuse {

namespace {

std::atomic<bool> parallel_dirops{false};
std::atomic<bool> init_answered{false};

ssize_t Send(int fd, iovec* iov, int count, void*) {
  // The relaxed load spares later replies the checks below; the exchange then lets a single thread
  // claim the answer. An INIT reply carrying an error claims nothing.
  if (!init_answered.load(std::memory_order_relaxed) && count >= 2 &&
      iov[0].iov_len == sizeof(fuse_out_header) && iov[1].iov_len >= sizeof(fuse_init_out)) {
    auto* header = static_cast<fuse_out_header*>(iov[0].iov_base);
    auto* init = static_cast<fuse_init_out*>(iov[1].iov_base);
    if (header->error == 0 && init->major == FUSE_KERNEL_VERSION &&
        !init_answered.exchange(true) && parallel_dirops.load())
      init->flags |= FUSE_PARALLEL_DIROPS;
  }
  return writev(fd, iov, count);
}

ssize_t Receive(int fd, void* buf, size_t size, void*) { return read(fd, buf, size); }

}  // namespace

std::vector<std::string> JoinValues(int argc, char** argv,
                                    std::initializer_list<std::string_view> valued) {
  std::vector<std::string> joined;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    // With "--delay" in `valued`, "--delay 5" becomes "--delay=5"; as the last argument it has no
    // value to join and passes unchanged.
    if (i + 1 < argc && std::find(valued.begin(), valued.end(), a) != valued.end()) {
      joined.push_back(a + "=" + argv[++i]);
      continue;
    }
    joined.push_back(a);
  }
  return joined;
}

int ReadCommandLine(fuse_args* args, fuse_cmdline_opts* opts, int (*usage)()) {
  if (fuse_parse_cmdline(args, opts) != 0) return 2;
  // On -1 the caller keeps opts->mountpoint, which Serve needs; the help, version and usage paths
  // free it.
  if (opts->mountpoint != nullptr && !opts->show_help && !opts->show_version) return -1;
  const bool asked = opts->show_help || opts->show_version;
  if (opts->show_help) fuse_cmdline_help();
  std::free(opts->mountpoint);
  opts->mountpoint = nullptr;
  return asked ? 0 : usage();
}

void WantParallelDirops(fuse_conn_info* conn, bool parallel) {
  if (!parallel) {
    conn->want &= ~FUSE_CAP_PARALLEL_DIROPS;
  } else if (conn->capable & FUSE_CAP_PARALLEL_DIROPS) {
    conn->want |= FUSE_CAP_PARALLEL_DIROPS;
    parallel_dirops = true;
  }
}

int Serve(fuse_args* args, const fuse_lowlevel_ops& ops, const fuse_cmdline_opts& opts,
          const std::function<void()>& serving, const std::function<void()>& served) {
  // Stays 1 if the signal handlers or the mount fail.
  int rc = 1;
  fuse_session* se = fuse_session_new(args, &ops, sizeof ops, nullptr);
  if (se == nullptr) return 1;
  if (fuse_set_signal_handlers(se) == 0) {
    const fuse_custom_io io{Send, Receive, nullptr, nullptr};
    if (fuse_session_mount(se, opts.mountpoint) == 0) {
      // Must follow the mount, which provides the session's descriptor.
      if (fuse_session_custom_io(se, &io, fuse_session_fd(se)) != 0) {
        fuse_session_unmount(se);
        fuse_remove_signal_handlers(se);
        fuse_session_destroy(se);
        return 1;
      }
      // Going to the background forks, and threads do not survive a fork, so `serving` runs only
      // afterwards.
      fuse_daemonize(opts.foreground);
      if (serving) serving();
      if (opts.singlethread) {
        rc = fuse_session_loop(se);
      } else {
        fuse_loop_config* config = fuse_loop_cfg_create();
        fuse_loop_cfg_set_clone_fd(config, static_cast<unsigned>(opts.clone_fd));
        fuse_loop_cfg_set_max_threads(config, opts.max_threads);
        rc = fuse_session_loop_mt(se, config);
        fuse_loop_cfg_destroy(config);
      }
      if (served) served();
      fuse_session_unmount(se);
    }
    fuse_remove_signal_handlers(se);
  }
  fuse_session_destroy(se);
  return rc == 0 ? 0 : 1;
}

}  // namespace bench_fuse
