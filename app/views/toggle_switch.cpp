/*
 * Shows a setting owned elsewhere, since a click never flips it: nextCheckState only emits
 * changeRequested, and the owner's setChecked fires toggled, which reaches _slideTo. _slideTo
 * drives a QVariantAnimation from the thumb's current _position toward 0 or 1, and each animated
 * value is stored and repainted. paintEvent blends the track colour, the thumb colour, the thumb
 * size and the thumb place by that one fraction. A hidden switch skips the animation and jumps
 * straight to its end.
 */
#include "views/toggle_switch.h"

#include "views/view_theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace veltvpn {

namespace {

constexpr int slideMs = 150;

// Blends each channel, alpha included, linearly: t = 0 gives from and t = 1 gives to; red 0.2 to
// 0.6 at t = 0.5 gives 0.4.
QColor mix(const QColor& from, const QColor& to, qreal t) {
    return QColor::fromRgbF(
        from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
        from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent), _slide(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("toggleSwitch"));
    setCheckable(true);
    setFixedSize(trackWidth, trackHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    _slide->setObjectName(QStringLiteral("slideAnimation"));
    _slide->setDuration(slideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _position = value.toReal();
        update();
    });
    // Only a real change of the checked state moves the thumb, so a click that the owner refuses
    // leaves it still.
    connect(this, &QAbstractButton::toggled, this, &ToggleSwitch::_slideTo);
}

// Replaces the base class's flip, so the checked state stays as it is until the owner calls
// setChecked.
void ToggleSwitch::nextCheckState() { Q_EMIT changeRequested(!isChecked()); }

void ToggleSwitch::_slideTo(bool on) {
    // Stops a slide under way, so a reversal starts from where the thumb is now.
    _slide->stop();
    // Shown or not, the thumb ends where the value says; only a visible switch slides there.
    if (!isVisible()) {
        _position = on ? 1 : 0;
        update();
        return;
    }
    // Starts from the current fraction: a reversal at 0.6 slides from 0.6 back to 0 with no jump.
    _slide->setStartValue(_position);
    _slide->setEndValue(on ? 1.0 : 0.0);
    _slide->start();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = themeOf(this).scheme;
    const qreal t = _position;
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;

    // Off: an outlined track with a small thumb; on: a filled track with a large thumb.
    painter.setPen(QPen(mix(scheme.outline, scheme.primary, t), 2));
    painter.setBrush(mix(scheme.surfaceVariant, scheme.primary, t));
    // Set before the track, the opacity also dims the thumb and focus ring drawn after it.
    if (!isEnabled()) painter.setOpacity(0.38);
    painter.drawRoundedRect(track, radius, radius);

    // The thumb's diameter is 16 when off, 24 when on and 20 halfway, with 4 more while pressed.
    const qreal thumb = 16 + 8 * t + (isDown() ? 4 : 0);
    // With the fixed 52 × 32 size the track is 50 × 30, so the radius is 15 and the thumb centre
    // travels 20 px.
    const qreal travel = track.width() - track.height();
    const QPointF centre(track.left() + radius + travel * t, track.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(scheme.outline, scheme.onPrimary, t));
    painter.drawEllipse(centre, thumb / 2, thumb / 2);
    if (hasFocus()) {
        painter.setPen(QPen(scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        // The ring sits 3 px outside the thumb, so it grows with the thumb.
        painter.drawEllipse(centre, thumb / 2 + 3, thumb / 2 + 3);
    }
}

}  // namespace veltvpn
