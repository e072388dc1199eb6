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
  return QIcon(kIconPath);
}

}  // namespace kova::ui
