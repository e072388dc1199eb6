#include "ui/program_icon.h"

#include <QString>

#include <algorithm>

// The resources live in a static library: nothing would pull them into the program unless their
// initialiser is called by name.
static void InitDialogResources() { Q_INIT_RESOURCE(dialogs); }

namespace kova::ui {

namespace {

// The sizes the icon is drawn in, the window's own 32 pixels first.
constexpr int kDrawnSizes[] = {32, 48, 64, 128, 256};

QString DrawingPath(int size) { return QStringLiteral(":/dialogs/kova%1.png").arg(size); }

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
  for (int size : kDrawnSizes)
    if (size >= pixels) {
      drawn = size;
      break;
    }
  QPixmap pixmap(DrawingPath(drawn));
  if (drawn != pixels)
    pixmap = pixmap.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  pixmap.setDevicePixelRatio(static_cast<qreal>(pixels) / 32);
  return pixmap;
}

QIcon ProgramIcon() {
  EnsureResources();
  // Every size the icon theme has, so a window manager or task bar that shows it larger gets a
  // drawing of its size rather than the 32-pixel one scaled up.
  QIcon icon;
  for (int size : kDrawnSizes) icon.addFile(DrawingPath(size), QSize(size, size));
  return icon;
}

}  // namespace kova::ui
