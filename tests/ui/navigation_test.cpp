// Choosing the volume and the folder: start-up's selection, the capacity check with its
// not-ready box, the folder list's lines and change events, and what a change does to a result.

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/capacity.h"
#include "settings/settings_values.h"
#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/status_texts.h"
#include "window_harness.h"

namespace kova::ui::test {
namespace {

// Builds the exact message expected from the not-ready box. The root goes in as it stands, with a
// colon after it: "/media/cd" reads "ドライブ /media/cd: の準備ができていません。".
std::string NotReady(const std::string& root) {
  return "ドライブ " + root + ": の準備ができていません。";
}

// A double click as the window system delivers it: press, release, double click, release.
void DoubleClick(DirectoryListBox* list, QListWidgetItem* item) {
  // The point is worked out once, in viewport coordinates, before any event is sent. Opening the
  // folder refills the list, so `item` may no longer exist when the last release goes out.
  const QPoint at = list->visualItemRect(item).center();
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

// Compares the full path a line carries, because its text below the root is just the last name,
// such as "sub1". Gives null when no line matches. The pointer is good until the list is next
// refilled.
QListWidgetItem* LineFor(DirectoryListBox* list, const std::string& path) {
  for (int i = 0; i < list->count(); ++i)
    if (DirectoryListBox::LinePath(list->item(i)) == path) return list->item(i);
  return nullptr;
}

// The window is not made in the fixture. A test first writes the settings, volumes or folders that
// start-up is to read, then calls h.Create(), and Watch() after it.
class Navigation : public ::testing::Test {
 protected:
  // The folder list, the volume box and the extension box are views over Qt's own item models;
  // they run under the model tester too, through every change these tests make.
  void TearDown() override { testers.clear(); }
  // Needs the window, so it comes after h.Create(); the changes of start-up itself are not
  // watched. In Fatal mode a model that breaks its contract ends the whole test program at that
  // point, not just one test.
  void Watch() {
    for (QAbstractItemModel* m : {h.form->DirectoryListBox1->model(),
                                  h.form->DriveComboBox1->model(), h.form->ComboBox1->model()})
      testers.push_back(std::make_unique<QAbstractItemModelTester>(
          m, QAbstractItemModelTester::FailureReportingMode::Fatal));
  }
  // Declared before `h`, so it would be destroyed after the window and its models. TearDown
  // empties it first for that reason: each tester goes while its model still exists.
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

  // Panels, rows and the output commands as a change of volume or folder leaves them.
  void ExpectResultCleared() {
    // The capacity panel is left out on purpose: a change of folder keeps its text, a change of
    // volume rewrites it. Each test checks that panel for itself.
    EXPECT_EQ(h.Rows(), 0u);
    EXPECT_EQ(h.Panel(kCountPanel), "");
    EXPECT_EQ(h.Panel(kActivityPanel), "");
    // The last sign stands for the output commands, which are off without rows.
    EXPECT_EQ(GroupStates(h.form->Ops()).back(), '-');
  }
  WindowHarness h;
};

TEST_F(Navigation, StartUpSelectsTheRememberedVolumeAndFolderAndMeasuresIt) {
  h.Create();
  Watch();
  EXPECT_EQ(h.form->DriveComboBox1->Drive(), h.vol_a);
  EXPECT_EQ(h.form->DriveComboBox1->currentText().toStdString(), h.vol_a + " [A]");
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), h.data);
  EXPECT_EQ(h.Panel(kCapacityPanel), "全容量 ： 1.39MB  空容量 ：    0 B");
  // The whole list is compared, so this also proves that start-up measures the volume once, total
  // before free, although it sets both a volume and a folder.
  EXPECT_EQ(h.volumes.queries, (std::vector<std::string>{"total " + h.vol_a, "free " + h.vol_a}));
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
}

TEST_F(Navigation, StartUpOnAnotherVolumeChecksTheBoxsOwnVolumeFirst) {
  kova::Settings s;
  s.FindFolder = h.vol_b + "/other";
  s.Head = DefaultHeadings();
  // Saved before h.Create(), which reads the file at start-up.
  kova::Save_Ini(s, h.ini);
  h.Create();
  Watch();
  // The box's first fill fires for its own volume, vol_a, and the remembered folder then moves it
  // to vol_b. Two changes with two readings each make the four queries.
  EXPECT_EQ(h.volumes.queries,
            (std::vector<std::string>{"total " + h.vol_a, "free " + h.vol_a, "total " + h.vol_b,
                                      "free " + h.vol_b}));
  EXPECT_EQ(h.form->DriveComboBox1->Drive(), h.vol_b);
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), h.vol_b + "/other");
  // The total is 10 x 1024 x 1024 bytes, and the free space is one byte more than 1024.
  EXPECT_EQ(h.Panel(kCapacityPanel), CapacityText(10485760, 1025));
}

// The process's working folder is removed under it for one test, and given back at the end.
class RemovedWorkingFolder {
 public:
  // `before_` is set in the initialiser list, while the old working folder is still current. The
  // process must stand in the new folder when it is removed; from then on, asking for the current
  // path fails.
  explicit RemovedWorkingFolder(const std::string& path) : before_(std::filesystem::current_path()) {
    MakeFolder(path);
    std::filesystem::current_path(path);
    std::filesystem::remove(path);
  }
  // Runs however the test body is left, so the tests that follow start from a working folder that
  // exists.
  ~RemovedWorkingFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

TEST_F(Navigation, StartUpWithNoFolderLeftToNameFallsBackWithoutABox) {
  // The remembered folder is gone, and so is the working folder it falls back to.
  kova::Settings s;
  s.FindFolder = h.dir / "vanished";
  s.Head = DefaultHeadings();
  kova::Save_Ini(s, h.ini);
  // Must stand before h.Create(): start-up has to find the working folder already gone when it
  // falls back to it.
  RemovedWorkingFolder gone(h.dir / "started-here");
  h.Create();
  EXPECT_EQ(h.dialogs.errors, std::vector<std::string>{});
  // The volume box's own volume, at its root, measured and ready to search.
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), h.vol_a);
  EXPECT_EQ(h.Panel(kCapacityPanel), "全容量 ： 1.39MB  空容量 ：    0 B");
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
  h.Search();
  EXPECT_EQ(h.Panel(kActivityPanel), kSearchDone);
  // The search ran on the folder the list fell back to, and that folder has taken the place of the
  // vanished one in the settings.
  EXPECT_EQ(h.form->Values().FindFolder, h.vol_a);
}

TEST_F(Navigation, AFolderThatCannotBeOpenedIsNamedInTheError) {
  h.Create();
  const std::string missing = h.dir / "not-there";
  try {
    h.form->DirectoryListBox1->SetDirectory(missing);
    // Reached only when SetDirectory returns normally; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "フォルダ " + missing + " が見つかりません");
  }
  // A failed change leaves the list on the folder it had.
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), h.data);
}

TEST_F(Navigation, VolumeItemsReadTheRootAndTheNameInBrackets) {
  h.Create();
  Watch();
  ASSERT_EQ(h.form->DriveComboBox1->count(), 2);
  EXPECT_EQ(h.form->DriveComboBox1->itemText(0).toStdString(), h.vol_a + " [A]");
  // This volume has no name, so its root stands alone, without brackets.
  EXPECT_EQ(h.form->DriveComboBox1->itemText(1).toStdString(), h.vol_b);
}

// Uses a box of its own, apart from the window, so that nothing else moves it. The spy is attached
// before the first SetDrive because that call does the filling.
TEST_F(Navigation, TheVolumeBoxFiresOnItsFirstFillAndOnADifferentVolumeOnly) {
  DriveComboBox box(h.volumes);
  QSignalSpy changed(&box, &DriveComboBox::DriveChanged);
  box.SetDrive(h.vol_a);  // first fill: one event for its own volume, which is vol_a
  EXPECT_EQ(changed.count(), 1);
  box.SetDrive(h.vol_a);
  EXPECT_EQ(changed.count(), 1);
  box.SetDrive(h.vol_b);
  EXPECT_EQ(changed.count(), 2);
  // A path that is no volume is ignored: no event, no exception, and the box stays on vol_b.
  box.SetDrive(h.dir / "not-a-volume");
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(box.Drive(), h.vol_b);
}

TEST_F(Navigation, PickingTheVolumeShownRunsNothing) {
  h.Create();
  Watch();
  h.Search();
  // Taken after start-up and the search, so that any reading caused by the pick would raise the
  // count.
  const size_t queries = h.volumes.queries.size();
  h.PickVolume(h.vol_a);
  EXPECT_EQ(h.volumes.queries.size(), queries);
  EXPECT_EQ(h.Rows(), 4u);
  EXPECT_EQ(h.Panel(kActivityPanel), kSearchDone);
}

TEST_F(Navigation, PickingAnotherReadyVolumeAfterASearchClearsTheResultAndMeasuresIt) {
  h.Create();
  Watch();
  h.Search();
  QSignalSpy folder_changed(h.form->DirectoryListBox1, &DirectoryListBox::DirectoryChanged);
  h.PickVolume(h.vol_b);
  ExpectResultCleared();
  EXPECT_EQ(h.Panel(kCapacityPanel), CapacityText(10485760, 1025));
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), h.vol_b);  // its root: nothing was current
  EXPECT_EQ(folder_changed.count(), 2);  // moved to the volume, then rebuilt
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
  // Back on vol_a, the list returns to the folder last current there.
  h.PickVolume(h.vol_a);
  // The list remembers a folder for each volume: `data` was current on vol_a when vol_b was
  // picked, so the return goes there and not to the root.
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), h.data);
}

TEST_F(Navigation, AVolumeWhoseRootIsNotUtf8IsMeasuredByItsExactBytes) {
  // The byte FF occurs nowhere in valid UTF-8. A root passed through QString and back would come
  // out with the three bytes of U+FFFD instead and name another folder.
  const std::string odd = h.dir / "m\xff";
  MakeFolder(odd);
  // Entered before h.Create(), so that the volume is there when the box reads its list.
  h.volumes.volumes[odd] = {odd, "", 8388608, 4194304};
  h.Create();
  Watch();
  h.PickVolume(odd);
  EXPECT_EQ(h.dialogs.not_ready_messages, std::vector<std::string>{});
  // Start-up has already made queries for vol_a, so only the last two belong to this pick.
  const std::vector<std::string> last(h.volumes.queries.end() - 2, h.volumes.queries.end());
  EXPECT_EQ(last, (std::vector<std::string>{"total " + odd, "free " + odd}));
  EXPECT_EQ(h.Panel(kCapacityPanel), CapacityText(8388608, 4194304));
  EXPECT_EQ(h.form->DriveComboBox1->Drive(), odd);
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), odd);
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
}

TEST_F(Navigation, TheBoxShowsItsOwnVolumeAmongRootsThatReadAlike) {
  // Both roots show as "m" and U+FFFD; the box tells them apart by their bytes.
  const std::string fe = h.dir / "m\xfe";
  const std::string ff = h.dir / "m\xff";
  for (const std::string& root : {fe, ff}) {
    MakeFolder(root);
    h.volumes.volumes[root] = {root, "", 8388608, 4194304};
  }
  kova::Settings s;
  s.FindFolder = ff;
  s.Head = DefaultHeadings();
  kova::Save_Ini(s, h.ini);
  h.Create();
  Watch();
  DriveComboBox* box = h.form->DriveComboBox1;
  // An index of -1 would turn into a huge number in the cast below, and at() would throw instead
  // of giving a readable failure.
  ASSERT_GE(box->currentIndex(), 0);
  // The items and Volumes() run in the same order, so the index finds the exact root where the
  // text shown cannot.
  EXPECT_EQ(box->Volumes().at(static_cast<size_t>(box->currentIndex())).root, ff);
  // Picking the other one measures that one, not a root made of the text shown.
  h.PickVolume(fe);
  EXPECT_EQ(h.dialogs.not_ready_messages, std::vector<std::string>{});
  EXPECT_EQ(h.volumes.queries.back(), "free " + fe);
  EXPECT_EQ(box->Drive(), fe);
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), fe);
}

TEST_F(Navigation, ANotReadyVolumeIsMeasuredAfterRetry) {
  h.Create();
  Watch();
  // One failed reading: the first try brings up the box, and the try after Retry succeeds.
  h.volumes.Get(h.vol_b).not_ready_total = 1;
  h.dialogs.answers = {NotReadyAnswer::Retry};
  h.PickVolume(h.vol_b);
  EXPECT_EQ(h.dialogs.not_ready_messages, std::vector<std::string>{NotReady(h.vol_b)});
  EXPECT_EQ(h.Panel(kCapacityPanel), CapacityText(10485760, 1025));
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), h.vol_b);
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
}

TEST_F(Navigation, CancelInTheNotReadyBoxEmptiesEverythingOfThatVolume) {
  h.Create();
  Watch();
  h.Search();
  // Five failures outlast the two tries made here: the first is answered with Retry, the second
  // with Cancel. It is therefore Cancel that ends the asking, not a volume that became ready.
  h.volumes.Get(h.vol_b).not_ready_total = 5;
  h.dialogs.answers = {NotReadyAnswer::Retry, NotReadyAnswer::Cancel};
  h.PickVolume(h.vol_b);
  EXPECT_EQ(h.dialogs.not_ready_messages.size(), 2u);
  EXPECT_EQ(h.form->DirectoryListBox1->count(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h.Panel(i), "") << i;
  EXPECT_EQ(h.Rows(), 0u);
  EXPECT_EQ(h.form->DriveComboBox1->Drive(), h.vol_b);
  EXPECT_EQ(h.form->DriveComboBox1->currentText().toStdString(), h.vol_b);
  // The second sign is Start: with no folder to search it is off, while the two groups after it
  // stay on.
  EXPECT_EQ(GroupStates(h.form->Ops()), "--++-");

  // The same unready volume again: nothing is retried.
  const size_t queries = h.volumes.queries.size();
  // The box stayed on vol_b after Cancel, so this pick is no change of volume and fires nothing.
  h.PickVolume(h.vol_b);
  EXPECT_EQ(h.volumes.queries.size(), queries);
  // A ready one refills the folder list and enables Start.
  h.PickVolume(h.vol_a);
  EXPECT_GT(h.form->DirectoryListBox1->count(), 0);
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
}

TEST_F(Navigation, AVolumeLostBeforeItsFreeSpaceLeavesPanelZeroEmpty) {
  h.Create();
  Watch();
  h.volumes.Get(h.vol_b).not_ready_free = 1;
  h.dialogs.answers = {NotReadyAnswer::Cancel};
  h.PickVolume(h.vol_b);
  // The last query being "free" shows that the total had been read. The half-finished measurement
  // is still not shown: the panel stays empty.
  EXPECT_EQ(h.volumes.queries.back(), "free " + h.vol_b);
  EXPECT_EQ(h.Panel(kCapacityPanel), "");
  EXPECT_EQ(GroupStates(h.form->Ops()), "--++-");
}

TEST_F(Navigation, OpeningASubFolderAfterASearchClearsTheResultAndKeepsTheCapacity) {
  h.Create();
  Watch();
  h.Search();
  const std::string capacity = h.Panel(kCapacityPanel);
  DirectoryListBox* list = h.form->DirectoryListBox1;
  QListWidgetItem* sub1 = LineFor(list, h.data + "/sub1");
  ASSERT_NE(sub1, nullptr);
  DoubleClick(list, sub1);
  EXPECT_EQ(list->Directory(), h.data + "/sub1");
  ExpectResultCleared();
  // The new folder lies on the same volume, so the capacity text must outlive the clearing of the
  // result.
  EXPECT_EQ(h.Panel(kCapacityPanel), capacity);
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
}

// A volume mounted on a sub-folder of the one the list shows, 8 MB with 4 MB free.
class InnerVolume : public Navigation {
 protected:
  // Nothing is really mounted: an entry in the volume table makes the existing folder count as a
  // volume root. Kept apart from h.Create() so that a test can choose which comes first.
  void Mount() { h.volumes.volumes[inner] = {inner, "", 8388608, 4194304}; }
  // Double-clicks the inner volume's line in the folder list, which shows `data`.
  void OpenInner() {
    DirectoryListBox* list = h.form->DirectoryListBox1;
    QListWidgetItem* line = LineFor(list, inner);
    ASSERT_NE(line, nullptr);
    DoubleClick(list, line);
  }
  // Initialised after the base class, so `h` exists by then and `data` must already be set by its
  // constructor, before h.Create().
  const std::string inner = h.data + "/sub2";
};

TEST_F(InnerVolume, OpeningItFromTheFolderListSelectsAndMeasuresIt) {
  Mount();
  h.Create();
  Watch();
  h.Search();
  OpenInner();
  DirectoryListBox* list = h.form->DirectoryListBox1;
  EXPECT_EQ(list->Directory(), inner);
  EXPECT_EQ(DirectoryListBox::LinePath(list->item(0)), inner);  // the list starts at its root
  EXPECT_EQ(h.form->DriveComboBox1->Drive(), inner);
  EXPECT_EQ(h.form->DriveComboBox1->currentText().toStdString(), inner);
  EXPECT_EQ(h.volumes.queries.back(), "free " + inner);
  EXPECT_EQ(h.Panel(kCapacityPanel), CapacityText(8388608, 4194304));
  ExpectResultCleared();
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");

  // Back on the outer volume: measured again, the list on the folder last current there.
  h.PickVolume(h.vol_a);
  EXPECT_EQ(h.form->DriveComboBox1->Drive(), h.vol_a);
  EXPECT_EQ(h.volumes.queries.back(), "free " + h.vol_a);
  EXPECT_EQ(h.Panel(kCapacityPanel), "全容量 ： 1.39MB  空容量 ：    0 B");
  // Opening the inner volume did not count as a move within vol_a, so the folder remembered there
  // is still `data`, not "sub2".
  EXPECT_EQ(list->Directory(), h.data);
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
}

TEST_F(InnerVolume, OneNotReadyAsksAndCancelLeavesStartDisabled) {
  Mount();
  // Comes after Mount(), which assigns the whole entry and would wipe a count set earlier.
  h.volumes.Get(inner).not_ready_total = 5;
  h.Create();
  Watch();
  h.dialogs.answers = {NotReadyAnswer::Retry, NotReadyAnswer::Cancel};
  OpenInner();
  // The count was set before start-up, yet both messages come from OpenInner(): start-up measures
  // the volume of the remembered folder and does not touch this one.
  EXPECT_EQ(h.dialogs.not_ready_messages,
            (std::vector<std::string>{NotReady(inner), NotReady(inner)}));
  EXPECT_EQ(h.form->DriveComboBox1->Drive(), inner);
  EXPECT_EQ(h.form->DirectoryListBox1->count(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h.Panel(i), "") << i;
  EXPECT_EQ(GroupStates(h.form->Ops()), "--++-");

  h.PickVolume(h.vol_a);
  EXPECT_EQ(h.form->DirectoryListBox1->Directory(), h.data);
  EXPECT_GT(h.form->DirectoryListBox1->count(), 0);
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
}

TEST_F(InnerVolume, OneMountedAfterTheBoxReadItsListIsFoundToo) {
  h.Create();
  Watch();
  // The box read its list without this volume, so opening the folder has to look at the volumes as
  // they are now and add the new one to the box.
  Mount();
  OpenInner();
  EXPECT_EQ(h.form->DriveComboBox1->Drive(), inner);
  EXPECT_EQ(h.form->DriveComboBox1->currentText().toStdString(), inner);
  EXPECT_EQ(h.Panel(kCapacityPanel), CapacityText(8388608, 4194304));
}

TEST_F(InnerVolume, WhatIsLeftOfAFolderOnItOnceUnmountedIsOnTheOuterVolume) {
  MakeFolder(inner + "/deep/deeper");
  Mount();
  h.Create();
  Watch();
  OpenInner();
  ASSERT_EQ(h.form->DriveComboBox1->Drive(), inner);
  DirectoryListBox* list = h.form->DirectoryListBox1;
  DoubleClick(list, LineFor(list, inner + "/deep"));
  // Looked up after the double click, since that refilled the list with the lines of "deep".
  QListWidgetItem* deeper = LineFor(list, inner + "/deep/deeper");
  ASSERT_NE(deeper, nullptr);
  // Unmounted: its folders are gone, its mount point is a folder of the outer volume again.
  h.volumes.volumes.erase(inner);
  std::filesystem::remove_all(inner + "/deep");
  DoubleClick(list, deeper);
  // "deeper" and "deep" are both gone, so the nearest folder left is the old mount point. It now
  // belongs to vol_a, which is why the box, the list's first line and the capacity all change
  // over.
  EXPECT_EQ(list->Directory(), inner);
  EXPECT_EQ(DirectoryListBox::LinePath(list->item(0)), h.vol_a);
  EXPECT_EQ(h.form->DriveComboBox1->Drive(), h.vol_a);
  EXPECT_EQ(h.volumes.queries.back(), "free " + h.vol_a);
  EXPECT_EQ(h.Panel(kCapacityPanel), "全容量 ： 1.39MB  空容量 ：    0 B");
  EXPECT_EQ(GroupStates(h.form->Ops()), "-+++-");
}

TEST_F(Navigation, EnterOnAnAncestorLineOpensIt) {
  h.Create();
  Watch();
  DirectoryListBox* list = h.form->DirectoryListBox1;
  list->setCurrentItem(LineFor(list, h.vol_a));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(list->Directory(), h.vol_a);
}

TEST_F(Navigation, AClickBelowTheLastLineKeepsTheHighlightedLine) {
  h.Create();
  Watch();
  DirectoryListBox* list = h.form->DirectoryListBox1;
  QListWidgetItem* last = list->item(list->count() - 1);
  // Four pixels in and six below the last line, in the blank part of the list. The assertion below
  // makes sure that no line is there.
  const QPoint below = list->visualItemRect(last).bottomLeft() + QPoint(4, 6);
  ASSERT_EQ(list->itemAt(below), nullptr);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
  ASSERT_NE(list->currentItem(), nullptr);
  // Qt keeps the current item and the selection apart: an item can stay current and lose its
  // highlight, so both are checked.
  EXPECT_TRUE(list->currentItem()->isSelected());
  EXPECT_EQ(DirectoryListBox::LinePath(list->currentItem()), h.data);
}

TEST_F(Navigation, TheFolderListShowsTheAncestorsThenTheVisibleSubFolders) {
  MakeFolder(h.data + "/.hidden");
  MakeFolder(h.data + "/Beta");
  // A link to a folder is not listed, nor is a name that starts with a dot; neither appears in the
  // expected lines below.
  std::filesystem::create_directory_symlink(h.data + "/sub1", h.data + "/link");
  h.Create();
  Watch();
  DirectoryListBox* list = h.form->DirectoryListBox1;
  std::vector<std::string> texts, paths;
  for (int i = 0; i < list->count(); ++i) {
    texts.push_back(list->item(i)->text().toStdString());
    paths.push_back(DirectoryListBox::LinePath(list->item(i)));
  }
  // The volume's line shows its full root, the lines below it just their last names. "data" is the
  // folder shown, and its sub-folders follow in order of name.
  EXPECT_EQ(texts, (std::vector<std::string>{h.vol_a, "data", "Beta", "sub1", "sub2"}));
  EXPECT_EQ(paths, (std::vector<std::string>{h.vol_a, h.data, h.data + "/Beta", h.data + "/sub1",
                                             h.data + "/sub2"}));
  EXPECT_EQ(DirectoryListBox::LinePath(list->currentItem()), h.data);
}

TEST_F(Navigation, FolderListOperationsFireTheirChangeEventsAsStated) {
  h.Create();
  Watch();
  DirectoryListBox* list = h.form->DirectoryListBox1;
  QSignalSpy changed(list, &DirectoryListBox::DirectoryChanged);
  list->SetDirectory(h.data);  // the folder shown: nothing
  EXPECT_EQ(changed.count(), 0);
  list->Rebuild();  // always
  EXPECT_EQ(changed.count(), 1);
  list->SetDrive(h.vol_a);  // the volume shown: nothing
  EXPECT_EQ(changed.count(), 1);
  list->Empty();
  EXPECT_EQ(list->count(), 0);
  // Empty() takes away the lines but not the folder, so the Rebuild() at the end knows what to
  // read again.
  EXPECT_EQ(list->Directory(), h.data);
  EXPECT_THROW(list->SetDirectory(h.data + "/gone"), std::runtime_error);
  EXPECT_EQ(list->Directory(), h.data);
  // Still one: neither Empty() nor the SetDirectory that threw has fired an event.
  EXPECT_EQ(changed.count(), 1);
  list->Rebuild();
  EXPECT_GT(list->count(), 0);
}

TEST_F(Navigation, AFolderRemovedSinceTheListWasReadOpensWhatIsLeftOfIt) {
  MakeFolder(h.data + "/sub1/deep");
  h.Create();
  Watch();
  DirectoryListBox* list = h.form->DirectoryListBox1;
  list->SetDirectory(h.data + "/sub1");
  QListWidgetItem* deep = LineFor(list, h.data + "/sub1/deep");
  ASSERT_NE(deep, nullptr);
  // The list is not told, so its line for "deep" stays and can still be double-clicked.
  std::filesystem::remove_all(h.data + "/sub1");
  DoubleClick(list, deep);
  // "deep" and "sub1" are both gone, so the list climbs to `data`. A line opened by hand falls
  // back in this way, whereas SetDirectory called with a missing path throws.
  EXPECT_EQ(list->Directory(), h.data);
}

}  // namespace
}  // namespace kova::ui::test
