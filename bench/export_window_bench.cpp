// export_window_bench: the CSV export of the main window's list against kova-cli writing the same
// rows, in one run, taking turns, medians of several rounds.
//
//   export_window_bench [--runs N] [--cli PATH] TREE
//   export_window_bench [--runs N] --rows N
//
// With TREE, the real window (Qt's offscreen platform) searches TREE once, so its list holds the
// rows kova-cli lists for TREE (make_bench_tree --files 1000000 makes a tree of a million files).
// With --rows, the list is filled with N synthetic rows shaped like those of the bench trees
// (mostly Japanese names) and kova-cli is not run. Each round then writes a CSV file these ways,
// into a temporary folder:
//
//   window sjis     the window's CSV command (CsvBitBtnClick) with the save dialog answered
//                   "CSVﾌｧｲﾙ (*.CSV)", the Shift-JIS type it proposes: settings saved, controls
//                   locked, activity texts painted, every row encoded and written
//   window utf-8    the same, answered "CSVﾌｧｲﾙ UTF-8 (*.CSV)"
//   window sheet    the same, answered "CSVﾌｧｲﾙ 表計算用 UTF-8 (*.CSV)" (quoted, guarded)
//   window copy     the copy command (ClipBitBtnClick) to Qt's clipboard: the TAB text and the
//                   HTML table; no file, so no MB figure
//   writer cp932    kova-cli's writing, in this process: what its main does after the survey
//                   (WriteExport into an OutputFile that replaces the target once complete), with
//                   --encoding cp932
//   writer utf-8    the same with kova-cli's default encoding
//   kova-cli        (TREE only) the program itself, `kova-cli -q -o FILE TREE` and with
//                   `-E cp932`, less `kova-cli -q --count TREE` (the same survey, no rows
//                   written): its writing as the user meets it, with the survey's noise in it
//
// Targets: each window export takes at most twice the time of kova-cli's writing of the same
// encoding (half its speed or better), measured by the in-process writer, which the noise of a
// million-file walk does not blur. The exit status is 1 when a target is missed. --cli defaults
// to the kova-cli of this build (../cli/kova-cli beside this program's folder).

#include <QApplication>
#include <QPushButton>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/local_stamp.h"
#include "export/export_writer.h"
#include "platform/output_file.h"
#include "platform/parallel_folder_source.h"
#include "platform/posix_folder_source.h"
#include "platform/posix_volumes.h"
#include "platform/process_start.h"
#include "ui/directory_list_box.h"
#include "ui/export_dialogs.h"
#include "ui/main_form.h"
#include "ui/qt_export_dialogs.h"
#include "ui/window_dialogs.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace kova;
using namespace kova::ui;

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "export_window_bench: %s\n", why.c_str());
  std::exit(2);
}

double Seconds(const std::function<void()>& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

class NoWindowDialogs final : public WindowDialogs {
 public:
  NotReadyAnswer NotReadyBox(const std::string& message) override {
    Die("the volume is not ready: " + message);
  }
  void ApplicationErrorBox(const std::string& message) override { Die("error: " + message); }
  void SkippedFoldersBox(const std::vector<kova::SkippedFolder>&) override {}
  kova::ui::LargeListAnswer LargeListBox(const std::string&) override {
    return kova::ui::LargeListAnswer::Neither;
  }
};

// The save dialog answered with a file and a type; nothing else may ask.
class SaveAnswers final : public ExportDialogs {
 public:
  std::string path;
  size_t type = 0;
  std::optional<SaveAnswer> AskSaveFile(const SaveRequest&) override {
    return SaveAnswer{path, type};
  }
  bool AskOverwrite(const std::string&) override { return true; }
  void ShowMessage(const std::string&) override {}  // the notice of "?" lines, if any
  bool AskQuitWithoutSaving(const std::string&) override { return false; }
  void SetClipboard(const std::string&, const std::string&) override {}
};

// Rows as a walk of a bench tree gives them: folders a few levels deep, Japanese names.
void AppendSyntheticRows(size_t n, ResultModel& model) {
  static const char* const kWords[] = {"請求書", "ダウンロード", "資料", "議事録", "写真",
                                       "report", "見積書", "backup", "設計", "旧版"};
  static const char* const kExts[] = {".txt", ".docx", ".xlsx", ".pdf", ".jpg", ".csv", ".h"};
  std::string folder, name;
  FF_Rec rec;
  model.Reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (i % 20 == 0) {
      folder = "/srv/share/bench/tree";
      for (size_t level = 0, k = i / 20; level < 1 + (i / 20) % 5; ++level, k /= 7)
        folder += "/d" + std::to_string(k % 97) + "_" + kWords[(k + level) % 10];
    }
    name = " (" + std::to_string(i % 1013) + ") " + kWords[i % 10] + kExts[i % 7];
    rec.Path = folder;
    rec.Name = name;
    rec.Size = static_cast<int64_t>((i * 7919) % 1000003);
    rec.Attr = i % 11 == 0 ? 1u : 0u;
    rec.Stamp = LocalStamp{static_cast<uint16_t>(2000 + i % 25), static_cast<uint8_t>(1 + i % 12),
                           static_cast<uint8_t>(1 + i % 28), static_cast<uint8_t>(i % 24),
                           static_cast<uint8_t>(i % 60), static_cast<uint8_t>((i / 60) % 60)};
    model.Append(rec);  // the model copies what it keeps
  }
  model.Publish();
}

void WriterWrite(const std::vector<ResultRow>& rows, const std::string& path, TextEncoding e) {
  OutputFile file;
  std::string error;
  if (!file.Open(path, OutputFile::Mode::Replace, &error)) Die(error);
  ExportLayout layout;
  layout.form = LineForm::File;
  layout.separator = ',';
  layout.encoding = e;
  WriteExport(rows, layout, [&](std::string_view bytes) { file.Write(bytes); });
  file.Close();
}

double RunCli(const std::string& cli, std::vector<std::string> args) {
  args.insert(args.begin(), cli);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  const double s = Seconds([&] {
    if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      Die("cannot start " + cli);
    waitpid(pid, &status, 0);
  });
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("kova-cli failed");
  return s;
}

[[noreturn]] void Usage() {
  Die("usage: export_window_bench [--runs N] [--cli PATH] TREE | [--runs N] --rows N");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  size_t synthetic = 0;
  std::string cli, tree;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (a == "--rows" && i + 1 < argc) synthetic = std::strtoul(argv[++i], nullptr, 10);
    else if (a == "--cli" && i + 1 < argc) cli = argv[++i];
    else if (tree.empty() && !a.empty() && a[0] != '-') tree = a;
    else Usage();
  }
  if (runs < 1 || (tree.empty() == (synthetic == 0))) Usage();
  if (!tree.empty()) {
    std::error_code ec;
    tree = fs::canonical(tree, ec).string();
    if (ec || !fs::is_directory(tree)) Die(tree + " is not a folder");
    if (cli.empty())
      cli = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "cli/kova-cli").string();
    if (access(cli.c_str(), X_OK) != 0) Die("no kova-cli at " + cli + " (give --cli PATH)");
  }

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  PrepareProcess();  // as the window program does

  std::string scratch = (fs::temp_directory_path() / "kova-export-bench-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) Die("mkdtemp failed");
  PosixVolumes volumes;
  ParallelFolderSource folders;
  NoWindowDialogs window_dialogs;
  TMainForm form({volumes, folders, window_dialogs, scratch + "/KOVA.INI"});
  SaveAnswers answers;
  QtExportDialogs clipboard(&form);
  form.UseExportDialogs(answers);
  form.FormCreate();
  form.show();
  QCoreApplication::processEvents();
  if (!tree.empty()) {
    form.DirectoryListBox1->SetDirectory(tree);
    QCoreApplication::processEvents();
    form.StartBitBtn->click();  // the window's own search fills its list
  } else {
    AppendSyntheticRows(synthetic, form.Model());
  }
  const std::vector<ResultRow>& rows = form.Model().Rows().rows();
  if (rows.empty()) Die("the list is empty");

  auto window = [&](size_t type) {
    return [&, type](const std::string& path) {
      answers.path = path;
      answers.type = type;
      form.CsvBitBtnClick();
    };
  };
  struct Way {
    const char* name;
    std::function<void(const std::string&)> write;
    std::string path = {};
    std::vector<double> seconds = {};
  };
  std::vector<Way> ways = {
      {"window sjis", window(0)},
      {"window utf-8", window(1)},
      {"window sheet", window(2)},
      // The copy command with the real clipboard: the TAB text and the HTML table beside it.
      {"window copy", [&](const std::string&) {
         form.UseExportDialogs(clipboard);
         form.ClipBitBtnClick();
         form.UseExportDialogs(answers);
       }},
      {"writer cp932", [&](const std::string& p) { WriterWrite(rows, p, TextEncoding::Cp932); }},
      {"writer utf-8", [&](const std::string& p) { WriterWrite(rows, p, TextEncoding::Utf8); }},
  };
  if (!tree.empty()) {
    auto program = [&](std::vector<std::string> extra) {
      return [&, extra](const std::string& p) {
        std::vector<std::string> args = {"-q", "-o", p};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(tree);
        RunCli(cli, args);
      };
    };
    ways.push_back({"kova-cli --count", [&](const std::string&) { RunCli(cli, {"-q", "--count", tree}); }});
    ways.push_back({"kova-cli cp932", program({"-E", "cp932"})});
    ways.push_back({"kova-cli utf-8", program({})});
  }
  for (size_t i = 0; i < ways.size(); ++i) {
    ways[i].path = scratch + "/out" + std::to_string(i) + ".csv";
    ways[i].write(ways[i].path);  // warm-up: page cache, allocator, converter tables
  }
  for (int r = 0; r < runs; ++r)
    for (Way& w : ways) w.seconds.push_back(Seconds([&] { w.write(w.path); }));

  std::printf("%zu rows (%s), %d rounds after one warm-up, medians\n", rows.size(),
              tree.empty() ? "synthetic" : tree.c_str(), runs);
  auto median = [&](const char* name) {
    for (const Way& w : ways)
      if (std::string(w.name) == name) return Median(w.seconds);
    return 0.0;
  };
  for (const Way& w : ways) {
    const double s = Median(w.seconds);
    if (std::string(w.name) == "kova-cli --count") {
      std::printf("  %-16s %8.3f s   (the survey alone)\n", w.name, s);
      continue;
    }
    const double mb = fs::exists(w.path) ? static_cast<double>(fs::file_size(w.path)) / 1e6 : 0;
    std::printf("  %-16s %8.3f s  %6.2f M rows/s  %7.1f MB/s  %7.1f MB\n", w.name, s,
                static_cast<double>(rows.size()) / s / 1e6, mb / s, mb);
  }
  const double sjis = median("window sjis") / median("writer cp932");
  const double utf8 = median("window utf-8") / median("writer utf-8");
  std::printf("window sjis / kova-cli's cp932 writing:  %.2f (target at most 2)\n", sjis);
  std::printf("window utf-8 / kova-cli's utf-8 writing: %.2f (target at most 2)\n", utf8);
  std::printf("window sjis / kova-cli's utf-8 writing (each one's default): %.2f\n",
              median("window sjis") / median("writer utf-8"));
  if (!tree.empty()) {
    const double count = median("kova-cli --count");
    std::printf("kova-cli program, writing = run - survey: cp932 %.3f s, utf-8 %.3f s\n",
                median("kova-cli cp932") - count, median("kova-cli utf-8") - count);
  }
  fs::remove_all(scratch);
  return sjis <= 2.0 && utf8 <= 2.0 ? 0 : 1;
}
