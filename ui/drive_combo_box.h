#pragma once
// The volume box: a drop-down list of the mounted volumes, one item per volume, reading its root
// path, then one blank and the volume name in square brackets when it has one.
//
// Its drive (a volume root) is held from construction: the volume of the working folder. The list
// is built the first time the drive is set, or when the box is first shown; building selects the
// box's own drive and counts as a change. After that DriveChanged fires only when the drive is set,
// by the user or by the program, to another volume than the one shown.

#include <QComboBox>

#include <string>
#include <vector>

#include "core/volumes.h"

namespace kova::ui {

class DriveComboBox final : public QComboBox {
  Q_OBJECT

 public:
  // Non-owning: `volumes` outlives the box.
  DriveComboBox(VolumeSource& volumes, QWidget* parent = nullptr);

  const std::string& Drive() const { return drive_; }
  // Builds the list first if needed; then selects `root` when it differs from the drive shown. A
  // root that is not in the list re-reads the volumes first, as one may have been mounted since;
  // a root still not among them changes nothing.
  void SetDrive(const std::string& root);
  void EnsureBuilt();
  // The volumes as the box last listed them (empty until built).
  const std::vector<Volume>& Volumes() const { return volumes_; }

  static std::string ItemText(const Volume& v);

  // Opening the list re-reads the volumes, so one mounted since shows up; no change fires.
  void showPopup() override;

  // The current item's text as the box shows it: a text longer than the box has room for keeps
  // its beginning and its end with "…" between (the end of a deep mount point tells it apart);
  // the open list shows it whole where it is wide enough.
  QString ShownText() const;

 signals:
  void DriveChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Fill();
  // Re-reads the volumes, keeping the one shown, and rebuilds the items; no change fires.
  void Reread();
  int IndexOf(const std::string& root) const;  // -1 when no item has that root
  void SelectItemOf(const std::string& root);
  void OnActivated(int index);

  VolumeSource& source_;
  std::vector<Volume> volumes_;
  std::string drive_;
  bool built_ = false;
};

}  // namespace kova::ui
