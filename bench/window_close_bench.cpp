// window_close_bench: how long the main window takes to close after a click on its End button,
// on Qt's offscreen platform: the End command saves the settings, the window's close saves them
// once more, and the window is gone. Timed from the click until it returns.
//
//   window_close_bench [--runs N] [FOLDER]
//
// FOLDER (default: the working folder) gets a temporary folder of its own for the settings file,
// on the file system whose flush is measured; it is removed afterwards. Each round opens a fresh
// window on that settings file. Target: the median under 100 ms; the exit status is 1 when missed.

#include <QApplication>
#include <QPushButton>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/folder_source.h"
#include "platform/posix_folder_source.h"
#include "platform/posix_volumes.h"
#include "ui/main_form.h"
#include "ui/window_dialogs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "window_close_bench: %s\n", message.c_str());
  std::exit(2);
}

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

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  std::string base = ".";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: window_close_bench [--runs N] [FOLDER]\n");
      return 0;
    } else if (a[0] != '-') {
      base = a;
    } else {
      Die("usage: window_close_bench [--runs N] [FOLDER]");
    }
  }
  if (runs < 1) Die("--runs must be at least 1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  std::string scratch = (fs::path(base) / "kova-close-bench-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) Die("cannot make a folder in " + base);
  const std::string ini = scratch + "/KOVA.INI";
  kova::PosixVolumes volumes;
  kova::PosixFolderSource folders;
  NoDialogs dialogs;

  std::printf("settings file in %s, %d rounds after one warm-up\n", scratch.c_str(), runs);
  std::vector<double> ms;
  for (int round = 0; round <= runs; ++round) {
    auto* form = new kova::ui::TMainForm({volumes, folders, dialogs, ini});
    form->FormCreate();
    form->show();
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    form->EndBitBtn->click();
    const double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (form->isVisible()) Die("the window did not close");
    delete form;
    QCoreApplication::processEvents();
    if (round == 0) continue;
    ms.push_back(t);
    std::printf("round %2d %8.1f ms\n", round, t);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf("median %.1f ms; target < 100 ms %s\n", median, median < 100 ? "met" : "MISSED");
  return median < 100 ? 0 : 1;
}
