// kova-cli: the file survey of the window program, on the command line.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_compare.h"
#include "cli/cli_survey.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "core/capacity.h"
#include "core/parallel.h"
#include "export/export_writer.h"
#include "export/workbook_writer.h"
#include "kova_version.h"
#include "core/scratch_file.h"
#include "platform/memory_limit.h"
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

// Whether `path` names a terminal (/dev/tty, /dev/pts/N, /dev/stdout on a terminal): asked of
// character devices only, opened without becoming their controlling terminal and without waiting.
bool IsTerminalName(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = isatty(fd);
  close(fd);
  return terminal;
}

// The heading texts from the settings file when -H asks for a heading line, else none.
std::optional<HeadingTexts> HeadingsWanted(const cli::Options& o) {
  if (!o.header) return std::nullopt;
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

// --compare: the comparison's own status (diff(1)'s), once it is done.
int g_compare_status = cli::kCompareTrouble;

int Run(const cli::Options& o) {
  if (!o.compare_with.empty()) {
    const std::optional<HeadingTexts> heads = HeadingsWanted(o);
    g_compare_status = cli::CompareListFiles(o, heads ? &*heads : nullptr);
    return kExitDone;
  }
  const std::string folder = NormalFolder(o.folder);
  // Opened a part at a time when it is longer than the system's path limit.
  int folder_fd = OpenFolderAt(AT_FDCWD, folder);
  if (folder_fd < 0) {
    int error = errno;
    // The system's own words, as other tools give them: "No such file or directory".
    if (error == ENOENT || error == ENOTDIR)
      Complain(o.folder + ": " + std::strerror(error));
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
  std::optional<OpenedList> old_list;
  if (!o.compare_old.empty()) {
    try {
      old_list = cli::OpenOldList(o);
    } catch (const ListReadError& e) {
      Complain(e.what());
      return kExitFailed;
    }
  }

  cli::Progress progress(!o.quiet && isatty(STDERR_FILENO));
  cli::PhaseTimes phases;
  SurveyResult survey;
  // Past its budget the list goes to sorted runs on disk and is merged as it is written.
  if (!o.count_only)
    survey.SpillPast(o.memory != 0 ? o.memory : DefaultSurveyBudget(),
                     o.temp_dir.empty() ? TemporaryFolder() : o.temp_dir);
  cli::CountOnly counting;
  // An output inside the surveyed folder is not one of its files: neither the file being
  // replaced nor a temporary file of it is counted or becomes a row.
  auto is_output = [&](std::string_view path, std::string_view name) {
    return file.IsThisOutput(path, name);
  };
  if (file.IsOpen()) counting.excluded = is_output;
  // Shown from the first moment, not only once a tenth of a second has passed: a walk held up at
  // its first folder (a slow network mount) says what it does.
  progress.Show("searching", 0);
  cli::SurveyOutcome outcome = cli::RunSurvey(folder, o.extension, survey, progress, phases,
                                              o.count_only ? &counting : nullptr);
  if (!outcome.folder_readable) {
    if (IsResourceShortage(outcome.open_error))
      Complain(ShortageMessage(o.folder, outcome.open_error));
    else
      Complain(o.folder + ": cannot read folder: " + std::strerror(outcome.open_error));
    return kExitFailed;
  }
  auto is_output_row = [&](const ResultRow& r) { return is_output(r.path, r.name); };
  RowRuns without_output;
  if (file.IsOpen() && !o.count_only && !survey.Spilled())
    without_output = survey.rows().Without(is_output_row);
  const RowRuns& rows = file.IsOpen() ? without_output : survey.rows();
  // A list merged from runs on disk is read a window at a time, its output rows left out there.
  const RowsWithout spilled_without(survey.list(), is_output_row);
  const ListRows* spilled = nullptr;
  if (survey.Spilled()) spilled = file.IsOpen() ? &spilled_without : &survey.list();
  const uint64_t row_count = spilled != nullptr ? spilled->size() : rows.size();

  ExportStats stats;
  uint64_t changed_cells_rows = 0;  // of a workbook
  // Rows on the terminal of the progress line: the line goes before them and is not shown again.
  const bool output_on_progress_terminal = !file.IsOpen() && cli::IsTheTerminalOfStderr(STDOUT_FILENO);
  try {
    auto sink = [&](std::string_view bytes) {
      if (file.IsOpen()) {
        file.Write(bytes);
        return;
      }
      if (output_on_progress_terminal) progress.Clear();
      if (!WriteAllToStdout(bytes)) {
        throw FileWriteError(std::string("standard output: ") + std::strerror(errno));
      }
    };
    if (o.count_only) {
      stats.rows = outcome.file_count;
      sink(std::to_string(outcome.file_count) + "\n");
    } else if (old_list) {
      phases.Start("compare");
      const std::optional<HeadingTexts> heads = HeadingsWanted(o);
      const HeldRows held(rows);
      g_compare_status = cli::CompareWithSurvey(o, *old_list, spilled != nullptr ? *spilled : held,
                                                heads ? &*heads : nullptr, sink);
    } else {
      if (!output_on_progress_terminal) progress.Show("writing", row_count);
      phases.Start("write");
      const std::optional<HeadingTexts> heads = HeadingsWanted(o);
      ExportLayout layout;
      if (heads) layout.heading = &*heads;
      switch (o.form) {
        case cli::OutputForm::Csv:
        case cli::OutputForm::Txt: layout.form = LineForm::File; break;
        case cli::OutputForm::Clip: layout.form = LineForm::Clipboard; break;
        case cli::OutputForm::Sheet: layout.form = LineForm::Sheet; break;
        case cli::OutputForm::Xlsx: break;  // cells, not lines
      }
      layout.separator = o.form == cli::OutputForm::Csv ? ',' : '\t';
      layout.encoding = o.encoding;
      if (o.form == cli::OutputForm::Xlsx) {
        WorkbookLayout book;
        book.heading = layout.heading;
        book.folder = folder;
        book.program = std::string("ザンテル kova-cli ") + kova::kVersion;
        const WorkbookStats written =
            spilled != nullptr ? WriteWorkbook(*spilled, book, sink) : WriteWorkbook(rows, book, sink);
        stats.rows = written.rows;
        changed_cells_rows = written.changed_rows;
      } else if (spilled != nullptr) {
        // On a terminal the merge says how far it has come.
        const RowsWithProgress merged(*spilled, [&](uint64_t done) {
          if (!output_on_progress_terminal) progress.ShowPart("writing", done, row_count);
        });
        stats = WriteExport(merged, layout, sink, WorkerBudget());
      } else {
        stats = WriteExport(rows, layout, sink, WorkerBudget());
      }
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
  phases.SetFiles(o.count_only ? outcome.file_count : spilled != nullptr ? stats.rows : rows.size());
  const SpillStats spill = survey.spill_stats();
  phases.SetSpill(spill.runs, spill.bytes, spill.files);
  phases.Print();

  // Each folder passed by is named, as find and du name them, then counted in the summary.
  for (const SkippedFolder& f : outcome.skipped_folders)
    Complain("cannot read " + f.path + ": " + std::strerror(f.error));
  std::vector<std::string> warnings;
  if (!outcome.skipped_folders.empty())
    warnings.push_back(std::to_string(outcome.skipped_folders.size()) +
                       " folder(s) could not be read completely");
  if (stats.substituted_lines > 0 && o.encoding == TextEncoding::Cp932)
    warnings.push_back(std::to_string(stats.substituted_lines) +
                       " line(s) hold characters that Shift-JIS cannot hold, written as \"?\" "
                       "(--encoding utf-8 keeps them)");
  else if (stats.substituted_lines > 0)  // the sheet
    warnings.push_back(std::to_string(stats.substituted_lines) +
                       " line(s) hold bytes that are not valid UTF-8, written as U+FFFD "
                       "(--format csv keeps them)");
  if (changed_cells_rows > 0)
    warnings.push_back(std::to_string(changed_cells_rows) +
                       " row(s) hold bytes that are not UTF-8, written as U+FFFD, or characters "
                       "a workbook holds only escaped, written as _xHHHH_");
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
  // A workbook is a zip file: on a terminal it is noise that can upset the terminal itself.
  if (o.form == cli::OutputForm::Xlsx && !o.count_only && !o.capacity &&
      (o.output.empty() ? isatty(STDOUT_FILENO) : IsTerminalName(o.output))) {
    Complain("a workbook is not written to a terminal: give -o FILE or redirect standard output");
    return kExitUsage;
  }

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
  int status = kExitFailed;
  try {
    status = Run(o);
  } catch (const std::exception& e) {
    Complain(Describe(e));
  }
  // A comparison exits as diff(1) does: its own status when done, 2 for any trouble.
  if (!o.compare_old.empty() && status == kExitDone) return g_compare_status;
  if (!o.compare_old.empty() && status == kExitFailed) return cli::kCompareTrouble;
  return status;
}
