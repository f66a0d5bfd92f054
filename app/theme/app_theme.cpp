/*
 * Builds the light and dark themes from the brand seed and turns a theme into a Qt palette and a
 * style sheet. Both themes go through _base, forMode picks one from a ThemeMode, and toPalette and
 * styleSheet read the same colour roles so widgets drawn by Qt and by the style sheet match.
 */
#include "theme/app_theme.h"

#include "theme/palette.h"
#include "theme/primary_button.h"

#include <QGuiApplication>
#include <QPalette>

namespace veltvpn {

namespace {

// Sets the alpha outright rather than scaling it; on the opaque button fill, 0.55 gives the same
// colour ActionButton gets by multiplying.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

}  // namespace

AppTheme AppTheme::light() { return _base(false); }
AppTheme AppTheme::dark() { return _base(true); }

AppTheme AppTheme::forMode(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light: return light();
    case ThemeMode::dark: return dark();
    case ThemeMode::system: break;
    }
    // Qt 6.4 has no colour-scheme hint: judge the platform palette's window lightness.
    return QGuiApplication::palette().color(QPalette::Window).lightness() > 128 ? light() : dark();
}

AppTheme AppTheme::_base(bool dark) {
    AppTheme theme;
    theme.scheme = ColorScheme::fromSeed(palette::brandBlue, dark);
    // The secondary role derived from the seed is replaced by the fixed teal accent.
    theme.scheme.secondary = palette::accentTeal;
    theme.windowBackground = dark ? palette::darkBackground : palette::lightBackground;
    theme.titleBarForeground = dark ? QColor(Qt::white) : palette::darkBackground;
    theme.cardBackground = dark ? palette::darkCard : QColor(Qt::white);
    return theme;
}

QPalette AppTheme::toPalette() const {
    // Roles set without a group apply to every colour group; the three Disabled lines below then
    // override only the disabled text colours with the outline role.
    QPalette p;
    p.setColor(QPalette::Window, windowBackground);
    p.setColor(QPalette::WindowText, scheme.onSurface);
    p.setColor(QPalette::Base, scheme.surfaceContainer);
    p.setColor(QPalette::AlternateBase, cardBackground);
    p.setColor(QPalette::Text, scheme.onSurface);
    p.setColor(QPalette::PlaceholderText, scheme.onSurfaceVariant);
    p.setColor(QPalette::Button, scheme.primary);
    p.setColor(QPalette::ButtonText, scheme.onPrimary);
    p.setColor(QPalette::Highlight, scheme.primary);
    p.setColor(QPalette::HighlightedText, scheme.onPrimary);
    p.setColor(QPalette::ToolTipBase, scheme.inverseSurface);
    p.setColor(QPalette::ToolTipText, scheme.onInverseSurface);
    p.setColor(QPalette::Link, scheme.primary);
    p.setColor(QPalette::Disabled, QPalette::Text, scheme.outline);
    p.setColor(QPalette::Disabled, QPalette::WindowText, scheme.outline);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, scheme.outline);
    return p;
}

QString AppTheme::styleSheet() const {
    // HexArgb gives #AARRGGBB, keeping the alpha of the hover veil and the disabled button
    // colours.
    auto hex = [](const QColor& c) { return c.name(QColor::HexArgb); };
    // The hover veil for text buttons is the scheme's primary at 8% alpha; filled buttons instead
    // take primary_button's fixed fill and ink, matching ActionButton in both themes.
    QColor hoverVeil = scheme.primary;
    hoverVeil.setAlphaF(0.08);
    // QString::arg fills the lowest-numbered marker left with each argument in turn, so the calls
    // below fill %1 to %4, %5, %6 to %8, %9, %10, %11, then %12 to %15; the primary fill sits at
    // %15 because it comes last, and any new marker must follow that order.
    return QStringLiteral(
               "QWidget#veltRoot { background: %1; color: %2; }"
               // The primary button of the screens (ActionButton) in a dialog: the same fill, ink, size and type.
               "QPushButton[filled=\"true\"] { background: %15; color: %4; border: none; border-radius: %5px;"
               " padding: 12px 20px; min-height: 24px; font-size: 15px; font-weight: 600; }"
               "QPushButton[filled=\"true\"]:disabled { background: %6; color: %7; }"
               "QPushButton[filled=\"false\"] { background: transparent; color: %3; border: none;"
               " border-radius: %5px; padding: 12px 16px; font-weight: 600; }"
               "QPushButton[filled=\"false\"]:hover { background: %14; }"
               "QLineEdit { background: %8; color: %2; border: none; border-radius: %9px; padding: 14px 16px; }"
               "QFrame[card=\"true\"] { background: %10; border: none; border-radius: %11px; }"
               "QLabel[titleBar=\"true\"] { color: %12; font-size: 18px; font-weight: 600; }"
               "QToolButton[titleBar=\"true\"] { color: %12; background: transparent; border: none; }"
               // Slim scroll bars without arrows, a handle on a clear track, as on the system's own lists.
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
               "QScrollBar::handle:vertical { background: %13; border-radius: 3px; min-height: 32px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
        .arg(hex(windowBackground), hex(scheme.onSurface), hex(scheme.primary), hex(primary_button::ink))
        .arg(buttonRadius)
        .arg(hex(withAlpha(primary_button::fill, primary_button::disabledFillAlpha)),
             hex(withAlpha(primary_button::ink, primary_button::disabledInkAlpha)), hex(scheme.surfaceContainer))
        .arg(inputRadius)
        .arg(hex(cardBackground))
        .arg(cardRadius)
        .arg(hex(titleBarForeground), hex(scheme.outline), hex(hoverVeil), hex(primary_button::fill));
}

}  // namespace veltvpn
