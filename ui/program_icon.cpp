#include "ui/program_icon.h"

#include <QString>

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

QPixmap ProgramIconPixmap() {
  EnsureResources();
  return QPixmap(kIconPath);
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
