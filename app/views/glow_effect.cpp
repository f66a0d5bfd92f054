#include "views/glow_effect.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace veltvpn {

namespace {
// Beyond 2.5 sigma the glow is below one step of an 8-bit channel.
constexpr qreal sigmaReach = 2.5;
constexpr int gradientStops = 32;
}  // namespace

GlowEffect::GlowEffect(qreal circleDiameter, qreal blurRadius, qreal spread, QObject* parent)
    : QGraphicsEffect(parent), _radius(circleDiameter / 2 + spread), _sigma(blurRadius * 0.57735 + 0.5) {}

void GlowEffect::setColour(const QColor& colour) {
    if (colour == _colour) return;
    _colour = colour;
    update();
}

qreal GlowEffect::reach() const { return _radius + sigmaReach * _sigma; }

QRectF GlowEffect::boundingRectFor(const QRectF& rect) const {
    const qreal margin = std::ceil(reach() - rect.width() / 2);
    return rect.adjusted(-margin, -margin, margin, margin);
}

void GlowEffect::draw(QPainter* painter) {
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    const qreal outer = reach();
    // A blurred disc seen from its centre: half the colour at the edge, fading as erfc across it.
    QRadialGradient glow(centre, outer);
    for (int i = 0; i <= gradientStops; ++i) {
        const qreal at = qreal(i) / gradientStops;
        const qreal distance = at * outer;
        const qreal strength = 0.5 * std::erfc((distance - _radius) / (_sigma * std::sqrt(2.0)));
        QColor colour = _colour;
        colour.setAlphaF(_colour.alphaF() * strength);
        glow.setColorAt(at, colour);
    }
    glow.setColorAt(1.0, Qt::transparent);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(glow);
    painter->drawEllipse(centre, outer, outer);
    painter->restore();
    drawSource(painter);
}

}  // namespace veltvpn
