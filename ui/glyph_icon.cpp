#include "ui/glyph_icon.h"

#include <QString>

// The glyphs are compiled into this static library: nothing pulls them into a program unless their
// initialiser is called by name.
static void InitGlyphResources() { Q_INIT_RESOURCE(glyphs); }

namespace kova::ui {

QIcon GlyphIcon(const char* name) {
  static const bool ready = (InitGlyphResources(), true);
  (void)ready;
  QIcon icon;
  const QString base = QStringLiteral(":/glyphs/") + QString::fromLatin1(name);
  icon.addFile(base + QStringLiteral(".png"), QSize(kGlyphSize, kGlyphSize));
  for (int ratio : {2, 3})
    icon.addFile(base + QStringLiteral("@%1x.png").arg(ratio),
                 QSize(kGlyphSize * ratio, kGlyphSize * ratio));
  return icon;
}

}  // namespace kova::ui
