#pragma once
// The main window on real widgets, with what it works with made scriptable: volumes that are ready
// or not, boxes answered from a script, the real folder walk with a hook at every folder, and a
// temporary folder holding two "volumes" (vol_a, vol_b) and the settings file.

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/folder_source.h"
#include "core/volumes.h"
#include "platform/posix_folder_source.h"
#include "ui/main_form.h"
#include "ui/window_dialogs.h"

namespace kova::ui::test {

// A folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

 private:
  std::string path_;
};

void MakeFolder(const std::string& path);
void MakeFile(const std::string& path, std::string_view content = "");

struct FakeVolume {
  std::string root;
  std::string name;
  int64_t total = 1457664;
  int64_t free = 0;
  int not_ready_total = 0;  // queries of the total that answer -1 before it is ready
  int not_ready_free = 0;
};

class FakeVolumes final : public VolumeSource {
 public:
  std::vector<Volume> List() override;
  int64_t TotalBytes(std::string_view root) override;
  int64_t FreeBytes(std::string_view root) override;

  FakeVolume& Get(const std::string& root) { return volumes.at(root); }

  std::map<std::string, FakeVolume> volumes;
  std::vector<std::string> queries;  // "total " or "free " + root, in order
  std::function<void()> on_query;    // runs at every capacity query
};

class ScriptedDialogs final : public WindowDialogs {
 public:
  NotReadyAnswer NotReadyBox(const std::string& message) override;
  void ApplicationErrorBox(const std::string& message) override { errors.push_back(message); }
  void SkippedFoldersBox(const std::vector<SkippedFolder>& folders) override {
    skipped_boxes.push_back(folders);
  }
  LargeListAnswer LargeListBox(const std::string& message) override;

  std::deque<NotReadyAnswer> answers;  // an unscripted box fails the test and answers Cancel
  std::vector<std::string> not_ready_messages;
  std::vector<std::string> errors;
  std::vector<std::vector<SkippedFolder>> skipped_boxes;
  std::function<void()> on_not_ready;  // runs when the box opens, before it answers
  std::deque<LargeListAnswer> large_list_answers;  // unscripted: a test failure, and Neither
  std::vector<std::string> large_list_messages;
};

// The real walk, with a hook at each folder it opens, a failure that can be switched on, and
// folders it refuses to open as the system would refuse them, with an error number.
class ObservedFolders final : public FolderSource {
 public:
  Handle OpenTop(std::string_view path) override;
  Handle OpenChild(Handle parent, std::string_view name, std::string_view path) override;
  void ReadAll(Handle folder, EntrySink& sink) override;
  void Close(Handle folder) override { real_.Close(folder); }
  // The real source's skipped folders, then the refused ones, in the order the walk met them.
  const std::vector<SkippedFolder>& SkippedFolders() const override;

  std::function<void(std::string_view path)> on_open;
  bool fail_reading = false;  // ReadAll throws, as a platform error would
  std::map<std::string, int> refuse;  // path -> the errno its opening fails with

 private:
  PosixFolderSource real_;
  std::vector<SkippedFolder> refused_;
  mutable std::vector<SkippedFolder> all_skipped_;
};

// Records the text a status panel shows each time it is painted, consecutive repeats folded, and
// can act when a given text is painted.
class PanelWatcher final : public QObject {
 public:
  explicit PanelWatcher(QLabel* panel);
  std::vector<std::string> shown;
  std::function<void(const std::string& text)> on_shown;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* panel_;
};

// The enabled state of each control group: '+' on, '-' off, '?' when its members disagree. In
// the order Cancel, Start, Navigation, Menus and End, Output commands.
std::string GroupStates(WindowOps& ops);

class WindowHarness {
 public:
  WindowHarness();
  ~WindowHarness();

  // Makes the window; with `start`, runs FormCreate and shows it as the program does. The pump
  // runs the event loop at every call, so a test can act at any moment the search offers.
  void Create(bool start = true);
  // Types the extension and clicks Start.
  void Search(const std::string& extension = "");
  // Clicks Start from within the application's event loop, as a user does, and runs the loop
  // until the program quits it (a close during the search); false when a guard of a minute had
  // to end it instead.
  bool SearchInEventLoopUntilQuit();
  // Picks the volume in the drive box as the user does.
  void PickVolume(const std::string& root);
  // Clicks CancelBitBtn once the event loop next runs, as a click during a search is handled.
  void QueueCancelClick();

  std::string Panel(int i) { return form->Ops().PanelText(i); }
  size_t Rows() { return form->Ops().RowCount(); }

  TempDir dir;
  std::string vol_a, vol_b, data, ini;
  FakeVolumes volumes;
  ScriptedDialogs dialogs;
  ObservedFolders folders;
  std::unique_ptr<TMainForm> form;
};

// Runs the event loop once, as the window would between two commands.
inline void Idle() { QCoreApplication::processEvents(); }

}  // namespace kova::ui::test
