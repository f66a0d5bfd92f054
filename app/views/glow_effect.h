#pragma once

#include <QColor>
#include <QGraphicsEffect>

namespace veltvpn {

// A soft coloured glow around a round view, painted beyond the view's own bounds like a box shadow:
// the circle grown by the spread and blurred by the blur radius (a Gaussian of sigma 0.58 × blur + 0.5).
class GlowEffect final : public QGraphicsEffect {
    Q_OBJECT
public:
    GlowEffect(qreal circleDiameter, qreal blurRadius, qreal spread, QObject* parent = nullptr);

    void setColour(const QColor& colour);
    QColor colour() const { return _colour; }
    // How far the glow reaches beyond the circle's edge.
    qreal reach() const;

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    qreal _radius;
    qreal _sigma;
    QColor _colour;
};

}  // namespace veltvpn
