// window_search_bench: a whole search in the main window, on Qt's offscreen platform, against
// kova-cli surveying the same tree, in one run, taking turns, medians of several rounds.
//
//   window_search_bench [--runs N] [--cli PATH] TREE
//
//   kova-cli   the program itself, `kova-cli --count -q TREE`: the same walk, fill and order,
//              then one line; its own process, timed from start to exit
//   window     a click on Start in the real window with TREE in the folder list: history,
//              settings save (to a temporary settings file), walk, fill into the list, sort,
//              the finish; timed from the click until the command returns
//
// Reported per round and as medians: wall time of each, the window's time over kova-cli's, the
// window's peak memory per row (the rise of the process's peak resident memory during the search
// over the number of rows; the window's fixed memory is not counted), the time from the click to
// the search's first phase text (the history and the settings file write, before the search),
// and the longest gap between two passes of the event loop during the search: from its first
// phase text to the first pass, between passes, and from the last pass to the command's return,
// with the phase in which it ended.
//
// Targets: at most 1.1 times kova-cli's time, the longest gap under 50 ms, at most 600 bytes of
// peak memory per row. The exit status is 1 when one is missed. --cli defaults to the kova-cli
// of the build this program belongs to (../cli/kova-cli beside its folder).

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "core/local_stamp.h"
#include "platform/parallel_folder_source.h"
#include "platform/posix_folder_source.h"
#include "platform/posix_volumes.h"
#include "platform/process_start.h"
#include "ui/directory_list_box.h"
#include "ui/main_form.h"
#include "ui/status_texts.h"
#include "ui/window_dialogs.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "window_search_bench: %s\n", why.c_str());
  std::exit(2);
}

// Resident memory figures of this process, in bytes.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Marks every pass of the event loop: a posted event that posts itself again is delivered once
// per pass, since Qt hands out only the events posted before a pass began.
class PassMarks final : public QObject {
 public:
  static inline const QEvent::Type kMark = static_cast<QEvent::Type>(QEvent::User + 17);
  void Start() {
    marks.clear();
    phases.clear();
    running = true;
    QCoreApplication::postEvent(this, new QEvent(kMark));
  }
  void Stop() {
    running = false;
    QCoreApplication::removePostedEvents(this, kMark);
  }
  bool event(QEvent* e) override {
    if (e->type() != kMark) return QObject::event(e);
    marks.push_back(Clock::now());
    if (phase_of) phases.push_back(phase_of());
    if (running) QCoreApplication::postEvent(this, new QEvent(kMark));
    return true;
  }
  std::vector<Clock::time_point> marks;
  std::vector<std::string> phases;  // the activity text at each pass
  std::function<std::string()> phase_of;
  bool running = false;
};

// The moment the search proper begins: its first phase text painted in the activity panel. What
// comes before it (the history and the settings file write) is the command's, not the search's.
class SearchStart final : public QObject {
 public:
  explicit SearchStart(QLabel* activity) : activity_(activity) { activity->installEventFilter(this); }
  void Reset() { seen = false; }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!seen && watched == activity_ && e->type() == QEvent::Paint &&
        activity_->text() == QString::fromUtf8(kova::ui::kPhasePreparing.data(),
                                               static_cast<qsizetype>(kova::ui::kPhasePreparing.size()))) {
      seen = true;
      at = Clock::now();
    }
    return false;
  }
  bool seen = false;
  Clock::time_point at;

 private:
  QLabel* activity_;
};

class NoDialogs final : public kova::ui::WindowDialogs {
 public:
  kova::ui::NotReadyAnswer NotReadyBox(const std::string& message) override {
    Die("the volume is not ready: " + message);
  }
  void ApplicationErrorBox(const std::string& message) override { Die("error: " + message); }
  void SkippedFoldersBox(const std::vector<kova::SkippedFolder>&) override {}
  kova::ui::LargeListAnswer LargeListBox(const std::string&) override {
    return kova::ui::LargeListAnswer::Neither;
  }
};

struct CliRun {
  double ms = 0;
  long rows = -1;
  long peak_kb = 0;
};

// Runs kova-cli --count and reads the one number it prints.
CliRun RunCli(const std::string& cli, const std::string& tree) {
  int out[2];
  if (pipe(out) != 0) Die("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {cli, "--count", "-q", tree};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CliRun run;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ) != 0)
    Die("cannot start " + cli);
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.ms = Ms(Clock::now() - start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("kova-cli failed on " + tree);
  run.rows = std::atol(text.c_str());
  run.peak_kb = usage.ru_maxrss;
  return run;
}

struct WindowRun {
  double ms = 0;
  size_t rows = 0;
  double bytes_per_row = 0;
  double before_ms = 0;  // from the click to the search's first phase text
  double longest_gap_ms = 0;
  std::string gap_ends_in;  // the activity text at the pass that ended the longest gap
  size_t passes = 0;
};

WindowRun RunWindow(kova::ui::TMainForm& form, PassMarks& marks, SearchStart& search) {
  form.Model().Clear();  // what the last round listed goes before the baseline is taken
  QCoreApplication::processEvents();
  malloc_trim(0);
  const long base_kb = StatusKb("VmRSS:");
  ResetPeakMemory();

  search.Reset();
  marks.Start();
  const auto start = Clock::now();
  form.StartBitBtn->click();
  const auto end = Clock::now();
  marks.Stop();

  WindowRun run;
  run.ms = Ms(end - start);
  run.rows = form.Model().Rows().size();
  const long peak_kb = StatusKb("VmHWM:");
  run.bytes_per_row = run.rows == 0 ? 0 : (peak_kb - base_kb) * 1024.0 / run.rows;
  if (!search.seen) Die("the search did not start");
  run.before_ms = Ms(search.at - start);
  std::vector<Clock::time_point> points = {search.at};
  std::vector<std::string> phases = {""};
  for (size_t i = 0; i < marks.marks.size(); ++i) {
    if (marks.marks[i] < search.at) continue;
    if (marks.marks[i] > end) break;
    points.push_back(marks.marks[i]);
    phases.push_back(marks.phases[i]);
  }
  points.push_back(end);
  phases.push_back("(command returned)");
  run.passes = points.size() - 2;

  for (size_t i = 1; i < points.size(); ++i) {
    double gap = Ms(points[i] - points[i - 1]);
    if (gap > run.longest_gap_ms) {
      run.longest_gap_ms = gap;
      run.gap_ends_in = phases[i];
    }
  }
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string cli, tree;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--cli" && i + 1 < argc) {
      cli = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: window_search_bench [--runs N] [--cli PATH] TREE\n");
      return 0;
    } else if (tree.empty() && a[0] != '-') {
      tree = a;
    } else {
      Die("usage: window_search_bench [--runs N] [--cli PATH] TREE");
    }
  }
  if (tree.empty() || runs < 1) Die("usage: window_search_bench [--runs N] [--cli PATH] TREE");
  std::error_code ec;
  tree = fs::canonical(tree, ec).string();
  if (ec || !fs::is_directory(tree)) Die(tree + " is not a folder");
  if (cli.empty()) cli = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "cli/kova-cli").string();
  if (access(cli.c_str(), X_OK) != 0) Die("no kova-cli at " + cli + " (give --cli PATH)");

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kova::PrepareProcess();  // as the window program does

  // The search saves the settings: into a settings file of its own, never the user's.
  std::string scratch = (fs::temp_directory_path() / "kova-window-bench-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) Die("mkdtemp failed");
  kova::PosixVolumes volumes;
  kova::ParallelFolderSource folders;
  NoDialogs dialogs;
  kova::ui::TMainForm form({volumes, folders, dialogs, scratch + "/KOVA.INI"});
  form.FormCreate();
  form.show();
  QCoreApplication::processEvents();
  form.DirectoryListBox1->SetDirectory(tree);
  QCoreApplication::processEvents();
  PassMarks marks;
  marks.phase_of = [&] { return form.Ops().PanelText(kova::ui::kActivityPanel); };
  SearchStart search(form.StatusPanels[kova::ui::kActivityPanel]);

  std::printf("tree %s, %d rounds after one warm-up, kova-cli %s\n", tree.c_str(), runs, cli.c_str());
  std::printf("%-6s %12s %12s %7s %8s %12s %10s %10s %8s  %s\n", "round", "kova-cli ms",
              "window ms", "ratio", "rows", "window B/row", "before ms", "gap ms", "passes",
              "longest gap ended at");
  std::vector<double> cli_ms, win_ms, ratio, per_row, gap, before;
  for (int round = 0; round <= runs; ++round) {
    CliRun c = RunCli(cli, tree);

    WindowRun w = RunWindow(form, marks, search);
    if (static_cast<long>(w.rows) != c.rows)
      Die("the window listed " + std::to_string(w.rows) + " rows, kova-cli " + std::to_string(c.rows));
    if (round == 0) continue;  // warm-up: page cache and the first allocations
    std::printf("%-6d %12.1f %12.1f %7.2f %8zu %12.0f %10.1f %10.1f %8zu  \"%s\"\n", round, c.ms,
                w.ms, w.ms / c.ms, w.rows, w.bytes_per_row, w.before_ms, w.longest_gap_ms,
                w.passes, w.gap_ends_in.c_str());
    before.push_back(w.before_ms);
    cli_ms.push_back(c.ms);
    win_ms.push_back(w.ms);
    ratio.push_back(w.ms / c.ms);
    per_row.push_back(w.bytes_per_row);
    gap.push_back(w.longest_gap_ms);
  }
  fs::remove_all(scratch, ec);

  const double r = Median(ratio), g = Median(gap), b = Median(per_row);
  std::printf("%-6s %12.1f %12.1f %7.2f %8s %12.0f %10.1f %10.1f\n", "median", Median(cli_ms),
              Median(win_ms), r, "", b, Median(before), g);
  const bool ok_time = r <= 1.1, ok_gap = g < 50.0, ok_memory = b <= 600.0;
  std::printf("targets: time %.2f <= 1.10 %s; longest gap %.1f ms < 50 %s; %.0f B/row <= 600 %s\n",
              r, ok_time ? "met" : "MISSED", g, ok_gap ? "met" : "MISSED", b,
              ok_memory ? "met" : "MISSED");
  return ok_time && ok_gap && ok_memory ? 0 : 1;
}
