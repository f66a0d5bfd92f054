#pragma once

#include "theme/palette.h"

#include <QColor>

namespace veltvpn::primary_button {

// The one filled (primary) button, on screens and in dialogs alike: brand blue with white ink; a disabled
// one stays blue, only fainter.
inline const QColor fill = palette::brandBlue;
inline const QColor ink{0xFF, 0xFF, 0xFF};
inline constexpr qreal disabledFillAlpha = 0.55;
inline constexpr qreal disabledInkAlpha = 0.8;

}  // namespace veltvpn::primary_button
