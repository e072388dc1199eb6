#pragma once
// The program's own icon, 32x32 pixels in 16 colours: the About dialog shows it. The window icon
// also holds the drawings of 48, 64, 128 and 256 pixels.

#include <QIcon>
#include <QPixmap>

namespace kova::ui {

QPixmap ProgramIconPixmap();
QIcon ProgramIcon();

}  // namespace kova::ui
