#pragma once
// The pictures of the windows' toolbar buttons: image files compiled into the
// program (ui/icons, listed in icons.qrc, at the buttons' size and at twice
// that for high-DPI screens), shown in two states: normal and disabled
// (greyed). The same resource holds the program's picture (MeterPicture,
// ui/Controls.h).

#include <QIcon>
#include <QString>

namespace orvik::ui {

enum class Glyph;

inline constexpr int kGlyphSize = 20;

// The resource path of a glyph's picture at its normal size (":/icons/....png");
// the picture for high-DPI screens has "@2x" before ".png".
QString GlyphFile(Glyph glyph);

QIcon GlyphIcon(Glyph glyph);

}  // namespace orvik::ui
