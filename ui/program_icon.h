#pragma once
// The program's own icon, 32x32 pixels in 16 colours: the About dialog shows it. The window icon
// also holds the drawings of 48, 64, 128 and 256 pixels.

#include <QIcon>
#include <QPixmap>

namespace kova::ui {

// 32x32 pixels as the window shows them, drawn for `device_pixel_ratio`: on a screen scaled by 2
// the drawing of 64 pixels, not the one of 32 scaled up and smoothed.
QPixmap ProgramIconPixmap(qreal device_pixel_ratio = 1.0);
QIcon ProgramIcon();

}  // namespace kova::ui
