#pragma once

#include "theme/theme_mode.h"
#include "theme/tonal_palette.h"

#include <QColor>
#include <QPalette>
#include <QString>

namespace veltvpn {

// One visual theme: colour roles from the brand seed plus the fixed shapes of the controls.
struct AppTheme {
    ColorScheme scheme;
    QColor windowBackground;
    QColor titleBarForeground;
    QColor cardBackground;
    int cardRadius = 20;
    int buttonRadius = 16;
    int inputRadius = 14;

    static AppTheme light();
    static AppTheme dark();
    // The theme a mode shows; "system" follows the platform's colour scheme.
    static AppTheme forMode(ThemeMode mode);

    QPalette toPalette() const;
    // Style rules for the shared control kinds (filled buttons, inputs, cards, title bar).
    QString styleSheet() const;

private:
    static AppTheme _base(bool dark);
};

}  // namespace veltvpn
