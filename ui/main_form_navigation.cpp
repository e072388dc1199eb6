// Choosing the volume and the folder to search, the capacity check of the chosen volume, and the
// splitter between the folder pane and the detail pane. A change of volume or folder empties the
// list and the panels that report on it, so no result outlives the folder it came from.

#include <QLabel>

#include "core/capacity.h"
#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/main_form.h"
#include "ui/main_window_ops.h"
#include "ui/panes.h"
#include "ui/status_texts.h"

namespace kova::ui {

void TMainForm::DriveComboBox1Change() {
  for (int panel : {kCapacityPanel, kCountPanel, kActivityPanel}) ops_->SetPanelText(panel, {});
  ops_->RepaintStatusBar();
  ops_->EmptyList();
  ops_->RepaintList();
  DiskCheck();  // moves the folder list to the volume; a failure there skips the step below
  DisableOutputCommands();
}

void TMainForm::DirectoryListBox1Change() {
  if (FollowFolderVolume()) return;  // the drive change has done what follows, and measured
  ops_->SetPanelText(kCountPanel, {});
  ops_->SetPanelText(kActivityPanel, {});
  ops_->RepaintStatusBar();
  ops_->EmptyList();
  ops_->RepaintList();
  DisableOutputCommands();
}

// The folder list starts at the root of its folder's volume, so every folder it shows lies on one
// volume. When a move takes it onto another (a mount point opened from the list, or what is left
// of a folder on a volume unmounted since), the drive box selects that volume and the drive change
// runs as if the user had picked it: a search starts only on a volume that a check found ready,
// and panel 0 tells the capacity of the volume searched. False when the box stays as it was.
bool TMainForm::FollowFolderVolume() {
  const std::string root = DirectoryListBox1->Drive();  // a copy: the drive change refills the list
  if (root == DriveComboBox1->Drive()) return false;
  DriveComboBox1->SetDrive(root);  // runs DriveComboBox1Change
  return DriveComboBox1->Drive() == root;
}

void TMainForm::DiskCheck() {
  for (Control c : {Control::CancelBitBtn, Control::StartBitBtn, Control::ComboBox1})
    ops_->SetEnabled(c, false);
  ops_->EmptyPanel(kCapacityPanel);
  const std::string root = DriveComboBox1->Drive();
  const std::string not_ready = std::string(kNotReadyHead) + root + std::string(kNotReadyTail);

  // Asks until the volume answers or the user gives up; false when the user gave up.
  auto measure = [&](int64_t (*query)(VolumeSource&, std::string_view), int64_t& bytes) {
    while ((bytes = query(services_.volumes, root)) == -1)
      if (dialogs_.NotReadyBox(not_ready) == NotReadyAnswer::Cancel) return false;
    return true;
  };
  int64_t total = 0;
  int64_t free = 0;
  if (!measure(&DriveTotalBytes, total) || !measure(&DriveFreeBytes, free)) {
    // Nothing of the unready volume stays on show; Start stays off until a ready one is chosen.
    DirectoryListBox1->Empty();
    DirectoryListBox1->repaint();
    for (int panel : {kCapacityPanel, kCountPanel, kActivityPanel}) ops_->SetPanelText(panel, {});
    ops_->RepaintStatusBar();
    ops_->EmptyList();
    ops_->RepaintList();
    return;
  }
  ops_->ShowPanel(kCapacityPanel, CapacityText(total, free));
  DirectoryListBox1->SetDrive(root);
  DirectoryListBox1->Rebuild();  // refills a list that a cancelled check emptied
  ops_->SetPanelText(kCountPanel, {});
  ops_->SetPanelText(kActivityPanel, {});
  ops_->RepaintStatusBar();
  ops_->EmptyList();
  ops_->RepaintList();
  ops_->SetEnabled(Control::StartBitBtn, true);
  ops_->SetEnabled(Control::ComboBox1, true);
}

void TMainForm::Panel3MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers /*modifiers*/,
                                int x, int /*y*/) {
  // The splitter's left edge follows the pointer; no limits, the window system takes no negative
  // width, so a drag past the left edge leaves the pane zero pixels wide.
  if (buttons & Qt::LeftButton) Body->SetLeftWidth(Panel2->width() + x);
}

}  // namespace kova::ui
