#pragma once
// The font of the window and every control: the proportional Japanese UI font, 12 pixels high.
// IPAPGothic has the metrics of the font the window was designed with; the list falls back to
// what the desktop has.

#include <QFont>
#include <QStringList>

namespace kova::ui {

inline QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                    QStringLiteral("Noto Sans CJK JP")});
  font.setPixelSize(12);
  return font;
}

}  // namespace kova::ui
