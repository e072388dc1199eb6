#include "window_harness.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "settings/settings_values.h"
#include "ui/drive_combo_box.h"
#include "ui/qt_text.h"

namespace kova::ui::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kova-ui-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in this buffer, so the string holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

void MakeFolder(const std::string& path) { std::filesystem::create_directories(path); }

void MakeFile(const std::string& path, std::string_view content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<Volume> FakeVolumes::List() {
  std::vector<Volume> out;
  // Readiness plays no part here: a volume with not-ready counts left is listed all the same.
  for (const auto& [root, v] : volumes) out.push_back({v.root, v.name});
  return out;  // a map keeps them ordered by root
}

int64_t FakeVolumes::TotalBytes(std::string_view root) {
  queries.push_back("total " + std::string(root));
  if (on_query) on_query();
  auto it = volumes.find(std::string(root));
  if (it == volumes.end()) return -1;
  // Each call uses up one not-ready answer: with a count of 2, two calls return -1 and the third
  // gives the total. An unknown root also gives -1.
  if (it->second.not_ready_total > 0) {
    --it->second.not_ready_total;
    return -1;
  }
  return it->second.total;
}

int64_t FakeVolumes::FreeBytes(std::string_view root) {
  queries.push_back("free " + std::string(root));
  if (on_query) on_query();
  auto it = volumes.find(std::string(root));
  if (it == volumes.end()) return -1;
  // Counted apart from the total, so a volume can report its size and still fail here.
  if (it->second.not_ready_free > 0) {
    --it->second.not_ready_free;
    return -1;
  }
  return it->second.free;
}

namespace {

// The next scripted answer; a box nobody scripted fails the test and gets `unscripted`.
template <class Answer>
Answer NextAnswer(std::deque<Answer>& answers, Answer unscripted, const char* box,
                  const std::string& message) {
  if (answers.empty()) {
    // ADD_FAILURE marks the test failed but lets it run on, so the caller still needs an answer to
    // continue with.
    ADD_FAILURE() << "unexpected " << box << ": " << message;
    return unscripted;
  }
  Answer a = answers.front();
  answers.pop_front();
  return a;
}

}  // namespace

NotReadyAnswer ScriptedDialogs::NotReadyBox(const std::string& message) {
  not_ready_messages.push_back(message);
  // Runs before the queue is read, so the callback can still push the answer for this very box.
  if (on_not_ready) on_not_ready();
  return NextAnswer(answers, NotReadyAnswer::Cancel, "not-ready box", message);
}

LargeListAnswer ScriptedDialogs::LargeListBox(const std::string& message) {
  large_list_messages.push_back(message);
  return NextAnswer(large_list_answers, LargeListAnswer::Neither,
                    "box of a list too large to show", message);
}

FolderSource::Handle ObservedFolders::OpenTop(std::string_view path) {
  if (on_open) on_open(path);
  // A new walk starts here, so refusals of the previous one are dropped. The top folder itself is
  // not looked up in the refusals.
  refused_.clear();
  return real_.OpenTop(path);
}

FolderSource::Handle ObservedFolders::OpenChild(Handle parent, std::string_view name,
                                                std::string_view path) {
  if (on_open) on_open(path);
  if (auto it = refuse.find(std::string(path)); it != refuse.end()) {
    // The real source is not asked about a refused folder, so the refusal has to be kept here to
    // be reported.
    refused_.push_back({std::string(path), it->second});
    return kNone;
  }
  return real_.OpenChild(parent, name, path);
}

const std::vector<SkippedFolder>& ObservedFolders::SkippedFolders() const {
  // Rebuilt on each call, real failures first; the next call overwrites what an earlier returned
  // reference shows.
  all_skipped_ = real_.SkippedFolders();
  all_skipped_.insert(all_skipped_.end(), refused_.begin(), refused_.end());
  return all_skipped_;
}

void ObservedFolders::ReadAll(Handle folder, EntrySink& sink) {
  if (fail_reading) throw std::runtime_error("フォルダを読めません");
  real_.ReadAll(folder, sink);
}

PanelWatcher::PanelWatcher(QLabel* panel) : panel_(panel) { panel_->installEventFilter(this); }

bool PanelWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_ && event->type() == QEvent::Paint) {
    std::string text = ToBytes(panel_->text());
    // Only painted texts count, and repaints of the same text are folded: A, A, B, A is kept as A,
    // B, A.
    if (shown.empty() || shown.back() != text) {
      shown.push_back(text);
      if (on_shown) on_shown(text);
    }
  }
  // Returning false lets the label go on to paint itself.
  return false;
}

// One character for each group, in the order below: + all enabled, - all disabled, ? mixed. With
// only the cancel button enabled the result is "+----".
std::string GroupStates(WindowOps& ops) {
  using C = Control;
  const std::vector<std::vector<C>> groups = {
      {C::CancelBitBtn},
      {C::StartBitBtn, C::ComboBox1},
      {C::DriveComboBox1, C::DirectoryListBox1},
      {C::M_File, C::M_Option, C::M_Help, C::EndBitBtn},
      {C::M_File_Clip, C::M_File_Csv, C::M_File_Text, C::ClipBitBtn, C::CsvBitBtn, C::TextBitBtn},
  };
  std::string out;
  for (const auto& group : groups) {
    bool first = ops.IsEnabled(group.front());
    bool same = true;
    for (C c : group) same = same && ops.IsEnabled(c) == first;
    out += !same ? '?' : first ? '+' : '-';
  }
  return out;
}

WindowHarness::WindowHarness() {
  vol_a = dir / "vol_a";
  vol_b = dir / "vol_b";
  data = vol_a + "/data";
  ini = dir / "cfg/KOVA.INI";
  MakeFile(data + "/b.txt", "hello");
  MakeFile(data + "/a.txt", "hi");
  MakeFile(data + "/sub1/c.txt", "abc");
  MakeFile(data + "/sub2/d.csv", "1,2");
  MakeFile(vol_b + "/other/e.txt", "e");
  volumes.volumes[vol_a] = {vol_a, "A", 1457664, 0};
  volumes.volumes[vol_b] = {vol_b, "", 10485760, 1025};

  kova::Settings s;
  s.FindFolder = data;
  s.SaveFolder = data;
  s.Head = DefaultHeadings();
  kova::Save_Ini(s, ini);
}

WindowHarness::~WindowHarness() {
  form.reset();
  Idle();  // deferred deletions of the window's children
}

void WindowHarness::Create(bool start) {
  form = std::make_unique<TMainForm>(MainFormServices{volumes, folders, dialogs, ini});
  form->Host().SetPumpInterval(SearchHost::Clock::duration::zero());
  if (start) {
    form->FormCreate();
    form->show();
    Idle();
  }
}

void WindowHarness::Search(const std::string& extension) {
  form->ComboBox1->setEditText(ToQString(extension));
  // click() runs the connected slots before it returns, and does nothing on a disabled button.
  form->StartBitBtn->click();
}

bool WindowHarness::SearchInEventLoopUntilQuit() {
  bool ended_by_guard = false;
  // Queued until exec() runs, so the search starts inside the event loop. Something else must quit
  // that loop; if the guard does so after 60 seconds, the result is false.
  QTimer::singleShot(0, form.get(), [&] { Search(); });
  QTimer guard;  // only stops a broken program from hanging the test run
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    ended_by_guard = true;
    QCoreApplication::quit();
  });
  guard.start(60000);
  QCoreApplication::exec();
  return !ended_by_guard;
}

void WindowHarness::PickVolume(const std::string& root) {
  DriveComboBox* box = form->DriveComboBox1;
  // The box's items stand in the order of its volume list; a root is found by its exact bytes.
  const std::vector<Volume>& listed = box->Volumes();
  auto it = std::find_if(listed.begin(), listed.end(),
                         [&](const Volume& v) { return v.root == root; });
  // A failed assertion leaves only this function; the calling test goes on.
  ASSERT_NE(it, listed.end()) << root;
  const int index = static_cast<int>(it - listed.begin());
  // What the box does when the user picks an item from its list.
  box->setCurrentIndex(index);
  // Qt sends activated only for a user's choice, not for setCurrentIndex, so it is emitted by
  // hand.
  emit box->activated(index);
}

void WindowHarness::QueueCancelClick() {
  // The click waits until events are next handled, so it can be posted ahead of a search.
  QMetaObject::invokeMethod(form->CancelBitBtn, &QAbstractButton::click, Qt::QueuedConnection);
}

}  // namespace kova::ui::test
