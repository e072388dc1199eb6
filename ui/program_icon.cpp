#include "ui/program_icon.h"

#include <QString>

#include <algorithm>

// The resources live in a static library: nothing would pull them into the program unless their
// initialiser is called by name.
static void InitDialogResources() { Q_INIT_RESOURCE(dialogs); }

namespace kova::ui {

namespace {

const QString kIconPath = QStringLiteral(":/dialogs/kova32.png");

void EnsureResources() {
  static const bool done = (InitDialogResources(), true);
  (void)done;
}

}  // namespace

QPixmap ProgramIconPixmap(qreal device_pixel_ratio) {
  EnsureResources();
  const int pixels = qRound(32 * std::max<qreal>(device_pixel_ratio, 1.0));
  // The drawing of that size, else the next larger one made smaller (which keeps lines sharp
  // where enlarging blurs them).
  int drawn = 256;
  for (int size : {32, 48, 64, 128, 256})
    if (size >= pixels) {
      drawn = size;
      break;
    }
  QPixmap pixmap(drawn == 32 ? kIconPath : QStringLiteral(":/dialogs/kova%1.png").arg(drawn));
  if (drawn != pixels)
    pixmap = pixmap.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  pixmap.setDevicePixelRatio(static_cast<qreal>(pixels) / 32);
  return pixmap;
}

QIcon ProgramIcon() {
  EnsureResources();
  // Every size the icon theme has, so a window manager or task bar that shows it larger gets a
  // drawing of its size rather than the 32-pixel one scaled up.
  QIcon icon(kIconPath);
  for (int size : {48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/dialogs/kova%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace kova::ui
