#pragma once
// The program's own icon, 32x32 pixels in 16 colours: the About dialog shows it and it is the
// window icon of the program.

#include <QIcon>
#include <QPixmap>

namespace kova::ui {

QPixmap ProgramIconPixmap();
QIcon ProgramIcon();

}  // namespace kova::ui
