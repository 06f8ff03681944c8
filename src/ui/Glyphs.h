#pragma once
// The pictures of the windows' toolbar buttons, drawn by the program in two
// states: normal and disabled (greyed).

#include <QIcon>

namespace orvik::ui {

enum class Glyph;

inline constexpr int kGlyphSize = 20;

QIcon GlyphIcon(Glyph glyph);

}  // namespace orvik::ui
