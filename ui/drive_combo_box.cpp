#include "ui/drive_combo_box.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "platform/paths.h"
#include "ui/glyph_icon.h"
#include "ui/qt_text.h"

namespace kova::ui {

namespace {

// QByteArray: the exact bytes of the item's root. A root need not be valid UTF-8, and the text
// shown (with U+FFFD for such bytes) cannot give them back.
constexpr int kRootRole = Qt::UserRole;

}  // namespace

DriveComboBox::DriveComboBox(VolumeSource& volumes, QWidget* parent)
    : QComboBox(parent), source_(volumes) {
  view()->setTextElideMode(Qt::ElideMiddle);  // the open list too, where it is no wider
  std::vector<Volume> listed = source_.List();
  drive_ = VolumeRootOf(listed, CurrentFolder());
  if (drive_.empty()) drive_ = listed.empty() ? std::string("/") : listed.front().root;
  connect(this, &QComboBox::activated, this, &DriveComboBox::OnActivated);
}

QString DriveComboBox::ShownText() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The room the style's label leaves the text: the edit field, less the icon and the gap after
  // it, less a pixel at either end.
  int room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                     this).width() - 2;
  if (!option.currentIcon.isNull()) room -= option.iconSize.width() + 4;
  return fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, std::max(room, 0));
}

void DriveComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  option.currentText = ShownText();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

std::string DriveComboBox::ItemText(const Volume& v) {
  return v.name.empty() ? v.root : v.root + " [" + v.name + "]";
}

void DriveComboBox::Fill() {
  const QSignalBlocker quiet(this);
  clear();
  const QIcon icon = GlyphIcon("drive");
  // addItem stores its third argument under Qt::UserRole, the value of kRootRole, where IndexOf
  // looks for it.
  for (const Volume& v : volumes_) addItem(icon, ToQString(ItemText(v)), ExactBytes(v.root));
}

int DriveComboBox::IndexOf(const std::string& root) const {
  return findData(ExactBytes(root), kRootRole);
}

void DriveComboBox::SelectItemOf(const std::string& root) {
  const QSignalBlocker quiet(this);
  setCurrentIndex(IndexOf(root));
}

void DriveComboBox::EnsureBuilt() {
  if (built_) return;
  // Set before DriveChanged is emitted, so a receiver that calls SetDrive does not build the list
  // again.
  built_ = true;
  volumes_ = source_.List();
  Fill();
  if (IndexOf(drive_) < 0 && !volumes_.empty()) drive_ = volumes_.front().root;
  SelectItemOf(drive_);
  emit DriveChanged();  // the box showed no drive before
}

void DriveComboBox::SetDrive(const std::string& root) {
  EnsureBuilt();
  if (root == drive_) return;
  if (IndexOf(root) < 0) Reread();
  if (IndexOf(root) < 0) return;
  drive_ = root;
  SelectItemOf(drive_);
  emit DriveChanged();
}

void DriveComboBox::OnActivated(int index) {
  std::string root = FromExactBytes(itemData(index, kRootRole).toByteArray());
  // activated also fires when the user picks the item already selected, which is no change.
  if (root == drive_) return;
  drive_ = root;
  emit DriveChanged();
}

void DriveComboBox::Reread() {
  std::vector<Volume> now = source_.List();
  // An unmounted "/mnt/usb" may now resolve to another root, such as "/", or to none; it is then
  // put back without a name.
  if (VolumeRootOf(now, drive_) != drive_) now.push_back({drive_, {}});  // keep the one shown
  std::sort(now.begin(), now.end(),
            [](const Volume& a, const Volume& b) { return a.root < b.root; });
  volumes_ = std::move(now);
  Fill();
  SelectItemOf(drive_);
}

void DriveComboBox::showPopup() {
  if (built_) Reread();
  QComboBox::showPopup();
}

void DriveComboBox::showEvent(QShowEvent* event) {
  QComboBox::showEvent(event);
  EnsureBuilt();
}

}  // namespace kova::ui
