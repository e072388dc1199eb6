#pragma once
// The program's own glyphs as icons that hold a drawing for each device pixel ratio (1, 2 and 3),
// so a scaled screen gets lines drawn at its own resolution.

#include <QIcon>

namespace kova::ui {

inline constexpr int kGlyphSize = 16;

// `name` is the glyph's base name ("start", "drive", ...).
QIcon GlyphIcon(const char* name);

}  // namespace kova::ui
