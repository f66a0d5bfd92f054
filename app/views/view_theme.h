#pragma once

#include "theme/app_theme.h"

class QWidget;

namespace veltvpn {

// The theme a view is shown in, read from the palette the application root (object name "veltRoot")
// installs: a dark window colour means the dark theme. A view outside a root reads its own palette.
// A theme switch re-applies the root's style rules, which reaches every view as a style change.
const AppTheme& themeOf(const QWidget* view);

// The colour for secondary text and icons (subtitles, hints).
QColor mutedColour(const AppTheme& theme);

}  // namespace veltvpn
