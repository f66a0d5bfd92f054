/*
 * Spins a fixed-size 270° arc, turning 6° on each timer tick of about 16 ms while the ring is
 * shown.
 */
#include "views/progress_ring.h"

#include <QPainter>
#include <QTimerEvent>

namespace veltvpn {

ProgressRing::ProgressRing(int diameter, qreal lineWidth, QColor colour, QWidget* parent)
    : QWidget(parent), _lineWidth(lineWidth), _colour(std::move(colour)) {
    setFixedSize(diameter, diameter);
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_colour, _lineWidth, Qt::SolidLine, Qt::RoundCap));
    // Half the pen width plus half a pixel keeps the round-capped stroke inside the square.
    const qreal inset = _lineWidth / 2 + 0.5;
    // Angles are in sixteenths of a degree; a negative start makes the arc turn clockwise as
    // _angle grows.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent*) {
    if (!_timerId) _timerId = startTimer(16);
}

void ProgressRing::hideEvent(QHideEvent*) {
    if (_timerId) killTimer(std::exchange(_timerId, 0));
}

void ProgressRing::timerEvent(QTimerEvent* event) {
    if (event->timerId() != _timerId) return;
    // Wraps at 360, so a full turn takes 60 ticks, about one second.
    _angle = (_angle + 6) % 360;
    update();
}

}  // namespace veltvpn
