// kova-cli: the file survey of the window program, on the command line.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_survey.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "core/capacity.h"
#include "core/parallel.h"
#include "export/export_writer.h"
#include "kova_version.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/posix_entry.h"
#include "platform/posix_folder_source.h"
#include "platform/posix_volumes.h"
#include "platform/process_start.h"
#include "settings/headings.h"
#include "settings/settings_values.h"

namespace {

using namespace kova;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// SIGINT and SIGTERM end the run at once, whatever its threads are doing: a write that waits for
// a reader, or a thread that waits for another, would never look at a flag. What is left to do
// is done here with calls that are safe in a handler (a named temporary output removed, the
// progress line erased; an unnamed one goes with the process), and the status is 128 + the
// signal, as a shell reports it: 130 for an interrupt (Ctrl-C), 143 for SIGTERM.
void OnInterrupt(int sig) {
  RemoveTemporaryOutputsOnSignal();
  cli::Progress::ClearOnSignal();
  _exit(128 + sig);
}

void Complain(const std::string& message) { std::cerr << "kova-cli: " << message << "\n"; }

// An absolute path without "." or ".." parts and without a trailing "/", as the window's folder
// list gives it; links are not resolved.
std::string NormalFolder(const std::string& given) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(given, ec);
  if (ec) p = given;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool WriteAllToStdout(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// What --help, --version, --count and --capacity print: a failed write (a full disk, a closed
// pipe) is an error, as in the standard tools.
int PrintToStdout(std::string_view text) {
  if (WriteAllToStdout(text)) return kExitDone;
  Complain(std::string("write error: ") + std::strerror(errno));
  return kExitFailed;
}

// The message of a failure that ends the run; running out of memory says so in words.
std::string Describe(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "out of memory";
  return e.what();
}

HeadingTexts HeadingsFromSettings() {
  // Read only: kova-cli never writes the settings file.
  std::string ini = DefaultIniPath();
  if (!IsExistingFile(ini)) return DefaultHeadings();
  Settings s;
  Load_Ini(s, ini);
  return s.Head;
}

// The capacity of the file system that holds FOLDER, asked of the open folder itself: the volume
// list leaves out mounts that the window's volume box does not offer (those below /run and /dev,
// read-only images), and a FOLDER reached through a link lies on the volume the link leads to.
int PrintCapacity(int folder_fd, const std::string& shown) {
  int64_t total = 0, free = 0;
  if (!CapacityOfFolder(folder_fd, total, free)) {
    Complain(shown + ": cannot read the capacity of its volume: " + std::strerror(errno));
    return kExitFailed;
  }
  return PrintToStdout(CapacityText(total, free) + "\n");
}

int Run(const cli::Options& o) {
  const std::string folder = NormalFolder(o.folder);
  // Opened a part at a time when it is longer than the system's path limit.
  int folder_fd = OpenFolderAt(AT_FDCWD, folder);
  if (folder_fd < 0) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR)
      Complain(o.folder + ": not a folder");
    else if (IsResourceShortage(error))
      Complain(ShortageMessage(o.folder, error));
    else
      Complain(o.folder + ": cannot read folder: " + std::strerror(error));
    return kExitFailed;
  }
  if (o.capacity) {
    const int status = PrintCapacity(folder_fd, o.folder);
    close(folder_fd);
    return status;
  }
  close(folder_fd);

  // The output is opened first, so an unwritable one is reported before a long walk.
  OutputFile file;
  if (!o.output.empty()) {
    std::string error;
    if (!file.Open(o.output, OutputFile::Mode::Replace, &error)) {
      Complain("cannot write " + error);
      return kExitFailed;
    }
  }

  cli::Progress progress(!o.quiet && isatty(STDERR_FILENO));
  cli::PhaseTimes phases;
  SurveyResult survey;
  cli::CountOnly counting;
  // An output inside the surveyed folder is not one of its files: neither the file being
  // replaced nor a temporary file of it is counted or becomes a row.
  auto is_output = [&](std::string_view path, std::string_view name) {
    return file.IsThisOutput(path, name);
  };
  if (file.IsOpen()) counting.excluded = is_output;
  cli::SurveyOutcome outcome = cli::RunSurvey(folder, o.extension, survey, progress, phases,
                                              o.count_only ? &counting : nullptr);
  if (!outcome.folder_readable) {
    if (IsResourceShortage(outcome.open_error))
      Complain(ShortageMessage(o.folder, outcome.open_error));
    else
      Complain(o.folder + ": cannot read folder: " + std::strerror(outcome.open_error));
    return kExitFailed;
  }
  RowRuns without_output;
  if (file.IsOpen() && !o.count_only)
    without_output =
        survey.rows().Without([&](const ResultRow& r) { return is_output(r.path, r.name); });
  const RowRuns& rows = file.IsOpen() ? without_output : survey.rows();

  ExportStats stats;
  try {
    auto sink = [&](std::string_view bytes) {
      if (file.IsOpen()) {
        file.Write(bytes);
      } else if (!WriteAllToStdout(bytes)) {
        throw FileWriteError(std::string("standard output: ") + std::strerror(errno));
      }
    };
    if (o.count_only) {
      stats.rows = outcome.file_count;
      sink(std::to_string(outcome.file_count) + "\n");
    } else {
      progress.Show("writing", rows.size());
      phases.Start("write");
      HeadingTexts heads;
      ExportLayout layout;
      if (o.header) {
        heads = HeadingsFromSettings();
        layout.heading = &heads;
      }
      switch (o.form) {
        case cli::OutputForm::Csv:
        case cli::OutputForm::Txt: layout.form = LineForm::File; break;
        case cli::OutputForm::Clip: layout.form = LineForm::Clipboard; break;
        case cli::OutputForm::Sheet: layout.form = LineForm::Sheet; break;
      }
      layout.separator = o.form == cli::OutputForm::Csv ? ',' : '\t';
      layout.encoding = o.encoding;
      stats = WriteExport(rows, layout, sink, WorkerBudget());
    }
    file.Close();
    phases.Stop();
  } catch (const std::exception& e) {
    file.Abandon();
    progress.Clear();
    Complain(Describe(e));
    return kExitFailed;
  }
  progress.Clear();
  phases.SetFiles(o.count_only ? outcome.file_count : rows.size());
  phases.Print();

  // Each folder passed by is named, as find and du name them, then counted in the summary.
  for (const SkippedFolder& f : outcome.skipped_folders)
    Complain("cannot read " + f.path + ": " + std::strerror(f.error));
  std::vector<std::string> warnings;
  if (!outcome.skipped_folders.empty())
    warnings.push_back(std::to_string(outcome.skipped_folders.size()) +
                       " folder(s) could not be read completely");
  if (stats.substituted_lines > 0)
    warnings.push_back(std::to_string(stats.substituted_lines) +
                       " line(s) hold characters that Shift-JIS cannot hold, written as \"?\" "
                       "(--encoding utf-8 keeps them)");
  if (!warnings.empty()) {
    std::string line = "warning: ";
    for (size_t i = 0; i < warnings.size(); ++i) line += (i ? "; " : "") + warnings[i];
    Complain(line);
  }
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::ParseResult parsed = cli::ParseOptions(args);
  if (!parsed.options) {
    Complain(parsed.error);
    std::cerr << "Try 'kova-cli --help'.\n";
    return kExitUsage;
  }
  const cli::Options& o = *parsed.options;
  if (o.help) return PrintToStdout(cli::UsageText());
  if (o.version) return PrintToStdout(std::string("kova-cli ") + kova::kVersion + "\n");

  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM}) {
    // A signal ignored when the program starts stays ignored, as whoever started it meant: a
    // shell starts a script's background jobs so that the terminal's Ctrl-C leaves them be.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
        old.sa_handler == SIG_IGN)
      continue;
    sigaction(sig, &sa, nullptr);
  }
  // Past a file size limit (ulimit -f) the write fails with "File too large", reported and
  // exited with 1 like any other write error, instead of a kill that explains nothing.
  signal(SIGXFSZ, SIG_IGN);
  PrepareProcess();
  try {
    return Run(o);
  } catch (const std::exception& e) {
    Complain(Describe(e));
    return kExitFailed;
  }
}
