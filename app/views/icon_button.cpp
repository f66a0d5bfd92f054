/*
 * A 40-pixel round button that paints its own glyph. Hover and press show as a translucent disc,
 * and keyboard focus draws a primary-colour ring. A disabled button draws its glyph in the muted
 * colour. The glyph colour is either set explicitly or follows the theme at each paint, so a theme
 * change needs no call here.
 */
#include "views/icon_button.h"

#include "views/view_theme.h"

#include <QPainter>

namespace veltvpn {

IconButton::IconButton(Icon icon, const QString& tooltip, QWidget* parent) : QAbstractButton(parent), _icon(icon) {
    // Object names come from the icon's stable name, so Icon::back gives "backButton".
    setObjectName(Icons::name(icon) + QStringLiteral("Button"));
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // Focus comes from the keyboard only, so a click leaves no focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    // The tooltip and accessible name are always set together, so screen readers announce the same
    // text a mouse user sees.
    setTooltipText(tooltip);
}

void IconButton::setIcon(Icon icon) {
    _icon = icon;
    update();
}

void IconButton::setTooltipText(const QString& text) {
    setToolTip(text);
    setAccessibleName(text);
}

void IconButton::setColour(std::optional<QColor> colour) {
    _colour = std::move(colour);
    update();
}

// Reading the theme here rather than storing its colour keeps an unset button in step with theme
// changes.
QColor IconButton::colour() const { return _colour.value_or(themeOf(this).titleBarForeground); }

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = colour();
    // Hover and press show as a faint disc of the glyph's own colour.
    if (isDown() || _hovered) {
        QColor veil = ink;
        // A press gives a stronger veil (16% alpha) than a hover (8%).
        veil.setAlphaF(isDown() ? 0.16 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(veil);
        painter.drawEllipse(QRectF(rect()));
    }
    if (hasFocus()) {
        painter.setPen(QPen(themeOf(this).scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        // Insetting by one pixel keeps the whole 2-pixel pen inside the widget, so the ring is not
        // clipped at the edges.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // (40 − 24) / 2 = 8, which centres the 24-pixel glyph with an 8-pixel margin on each side.
    const qreal inset = (side - glyph) / 2.0;
    Icons::paint(painter, _icon, QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                 isEnabled() ? ink : mutedColour(themeOf(this)));
}

void IconButton::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    // The state is updated first and the base handler is called afterwards, so QAbstractButton's
    // own hover handling still runs.
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace veltvpn
