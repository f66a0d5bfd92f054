/*
 * Shows one glyph at a fixed square size. The glyph colour is chosen at each paint: an explicit
 * colour if set, otherwise the theme's muted or on-surface colour. Drawing goes through
 * Icons::paint, which caches the rasterised glyph.
 */
#include "views/icon_view.h"

#include "views/view_theme.h"

#include <QPainter>

namespace veltvpn {

IconView::IconView(Icon icon, int size, QWidget* parent) : QWidget(parent), _icon(icon) {
    setObjectName(Icons::name(icon) + QStringLiteral("Icon"));
    setFixedSize(size, size);
    // The view passes mouse events through, so clicks reach the row or button it sits in.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(Icon icon) {
    // An unchanged icon skips the repaint.
    if (icon == _icon) return;
    _icon = icon;
    update();
}

void IconView::setColour(std::optional<QColor> colour) {
    _colour = std::move(colour);
    update();
}

void IconView::setMuted(bool muted) {
    _muted = muted;
    update();
}

QColor IconView::colour() const {
    // An explicit colour wins over the muted flag. setMuted has no visible effect while a colour
    // is set.
    if (_colour) return *_colour;
    const AppTheme& theme = themeOf(this);
    return _muted ? mutedColour(theme) : theme.scheme.onSurface;
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Icons::paint(painter, _icon, rect(), colour());
}

}  // namespace veltvpn
