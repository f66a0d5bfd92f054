/*
 * Draws a borderless rounded rectangle behind a vertical layout with zero margins and spacing; the
 * fill is the tint when one is set, otherwise the theme's card colour, and both the colour and the
 * radius are read from the theme at each paint.
 */
#include "views/card.h"

#include "views/view_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace veltvpn {

Card::Card(QWidget* parent) : QWidget(parent), _body(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("card"));
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
}

void Card::padContent() { _body->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding); }

void Card::setTint(std::optional<QColor> tint) {
    _tint = std::move(tint);
    // Repaints at once, because the fill is only read in paintEvent.
    update();
}

QColor Card::fillColour() const { return _tint.value_or(themeOf(this).cardBackground); }

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColour());
    const qreal radius = themeOf(this).cardRadius;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

}  // namespace veltvpn
