#include "views/view_theme.h"

#include <QWidget>

namespace veltvpn {

namespace {

// The application root's object name, which its style rules are anchored to as well.
const QString rootName = QStringLiteral("veltRoot");

// Palettes do not pass through a widget with style rules, so the root's own palette is read.
const QWidget* rootOf(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (w->objectName() == rootName) return w;
    return view;
}

}  // namespace

const AppTheme& themeOf(const QWidget* view) {
    static const AppTheme dark = AppTheme::dark();
    static const AppTheme light = AppTheme::light();
    const QWidget* root = rootOf(view);
    const QColor window = root ? root->palette().color(QPalette::Window) : dark.windowBackground;
    return window.lightness() < 128 ? dark : light;
}

QColor mutedColour(const AppTheme& theme) { return theme.scheme.onSurfaceVariant; }

}  // namespace veltvpn
