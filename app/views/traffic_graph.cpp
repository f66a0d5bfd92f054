#include "views/traffic_graph.h"

#include "views/view_theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace veltvpn {

namespace {

constexpr int inset = 8;
// Seconds further apart than this are not joined: the figures stopped in between.
constexpr qint64 joinLimitMs = 2500;

// The plot inside the graph's margin: it paints every pixel of itself, so that a sliding frame repaints
// it alone and none of the card and window behind it.
class PlotArea final : public QWidget {
public:
    PlotArea(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), _paint(std::move(paint)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        _paint(painter);
    }

private:
    std::function<void(QPainter&)> _paint;
};

}  // namespace

TrafficGraph::TrafficGraph(std::function<qint64()> steadyNow, QWidget* parent)
    : QWidget(parent), _steadyNow(std::move(steadyNow)) {
    setObjectName(QStringLiteral("trafficGraph"));
    setMinimumHeight(120);
    _plot = new PlotArea([this](QPainter& painter) { _paintPlot(painter); }, this);
}

QColor TrafficGraph::downloadColour() { return QColor(0x00, 0xC2, 0xA8); }

QColor TrafficGraph::uploadColour() { return QColor(0x8A, 0x7D, 0xFF); }

QList<QList<TrafficPoint>> TrafficGraph::segments(const QList<TrafficPoint>& points) {
    QList<QList<TrafficPoint>> result;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const bool breaks = i == 0 || points[i].afterGap || points[i].atMs - points[i - 1].atMs > joinLimitMs;
        if (breaks) result.append(QList<TrafficPoint>());
        result.last().append(points[i]);
    }
    return result;
}

qint64 TrafficGraph::niceTop(qint64 peak) {
    qint64 top = 10'000;
    for (qint64 power = 10'000; top < peak; power *= 10) {
        for (const qint64 step : {1, 2, 5, 10}) {
            top = power * step;
            if (top >= peak) break;
        }
    }
    return top;
}

void TrafficGraph::setReport(const TrafficReport& report) {
    // Seconds of an ended session may be older than the minute shown.
    const qint64 oldest = _steadyNow() - TrafficMonitor::window.count();
    TrafficReport shown = report;
    shown.points.removeIf([oldest](const TrafficPoint& point) { return point.atMs <= oldest; });
    _points = shown.points;
    const TrafficRates peak = shown.peak();
    _peak = std::max(peak.down, peak.up);
    _scaleTop = niceTop(_peak);
    _redrawCurves();
    _startSliding();
    _plot->update();
}

void TrafficGraph::setMessage(const QString& message) {
    if (message == _message) return;
    _message = message;
    _plot->update();
}

qreal TrafficGraph::_pixelsPerMs() const {
    return (width() - 2 * inset) / static_cast<qreal>(TrafficMonitor::window.count());
}

void TrafficGraph::_redrawCurves() {
    const qreal ratio = devicePixelRatioF();
    const qreal perMs = _pixelsPerMs();
    const qreal plotWidth = width() - 2 * inset;
    const qreal plotHeight = height() - 2 * inset;
    _drawnAt = _steadyNow();
    if (_points.isEmpty() || plotWidth <= 0 || plotHeight <= 0) {
        _curves = QPixmap();
        return;
    }
    _curves = QPixmap(QSize(qCeil(plotWidth * ratio), qCeil(plotHeight * ratio)));
    _curves.setDevicePixelRatio(ratio);
    _curves.fill(Qt::transparent);
    QPainter painter(&_curves);
    painter.setRenderHint(QPainter::Antialiasing);
    // The right edge is `_drawnAt`; older seconds lie to the left.
    const qreal rightEdge = plotWidth;
    const auto xOf = [&](qint64 atMs) { return rightEdge - (_drawnAt - atMs) * perMs; };
    const auto yOf = [&](qint64 rate) {
        return plotHeight - std::min<qreal>(1.0, static_cast<qreal>(rate) / _scaleTop) * (plotHeight - 1) - 0.5;
    };
    const auto draw = [&](auto rateOf, const QColor& colour, bool fill) {
        for (const QList<TrafficPoint>& segment : segments(_points)) {
            QPainterPath line;
            line.moveTo(xOf(segment.first().atMs), yOf(rateOf(segment.first())));
            for (qsizetype i = 1; i < segment.size(); ++i) line.lineTo(xOf(segment[i].atMs), yOf(rateOf(segment[i])));
            if (segment.size() == 1) line.lineTo(xOf(segment.first().atMs) + 2, yOf(rateOf(segment.first())));
            if (fill) {
                QPainterPath area = line;
                area.lineTo(line.currentPosition().x(), plotHeight);
                area.lineTo(xOf(segment.first().atMs), plotHeight);
                area.closeSubpath();
                QColor tint = colour;
                tint.setAlphaF(0.18);
                painter.fillPath(area, tint);
            }
            painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(line);
        }
    };
    draw([](const TrafficPoint& p) { return p.rates.down; }, downloadColour(), true);
    draw([](const TrafficPoint& p) { return p.rates.up; }, uploadColour(), false);
}

void TrafficGraph::_startSliding() {
    // One step per pixel of travel: a steady glide, and no more frames than that (a half-pixel step on a
    // 2x screen costs twice the frames for a move the eye barely sees).
    const qreal perMs = _pixelsPerMs();
    const bool slide = isVisible() && !_points.isEmpty() && perMs > 0;
    if (_slideTimer && !slide) killTimer(std::exchange(_slideTimer, 0));
    if (!_slideTimer && slide) _slideTimer = startTimer(std::max(16, qRound(1.0 / perMs)), Qt::PreciseTimer);
}

void TrafficGraph::_drawGuides() {
    // Guides at a quarter, half and three quarters of the scale, and the base line: drawn once per size
    // and theme, as dotted lines cost more than the rest of a frame.
    const qreal ratio = devicePixelRatioF();
    _guides = QPixmap(size() * ratio);
    _guides.setDevicePixelRatio(ratio);
    _guides.fill(Qt::transparent);
    QPainter painter(&_guides);
    const QRectF plot = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor guide = themeOf(this).scheme.outlineVariant;
    guide.setAlphaF(0.5);
    painter.setPen(QPen(guide, 1, Qt::DotLine));
    for (const qreal share : {0.25, 0.5, 0.75})
        painter.drawLine(QPointF(plot.left(), plot.top() + plot.height() * share),
                         QPointF(plot.right(), plot.top() + plot.height() * share));
    painter.setPen(QPen(guide, 1));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
}

void TrafficGraph::_paintPlot(QPainter& painter) {
    const AppTheme& theme = themeOf(this);
    const QRectF plot = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // In the graph's coordinates, on the card's colour.
    painter.translate(-inset, -inset);
    painter.fillRect(plot, theme.cardBackground);
    if (_guides.isNull() || _guides.size() != size() * devicePixelRatioF()) _drawGuides();
    painter.drawPixmap(0, 0, _guides);

    if (!_curves.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Slid by whole pixels since the image was drawn.
        const qreal slid = std::floor((_steadyNow() - _drawnAt) * _pixelsPerMs() * ratio) / ratio;
        painter.save();
        painter.setClipRect(plot);
        painter.drawPixmap(QPointF(plot.left() - slid, plot.top()), _curves);
        painter.restore();
    }
    if (!_message.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(14);
        painter.setFont(font);
        // On a plate of the card's colour, so that curves under it never cross the words.
        const QRectF room = plot.adjusted(16, 0, -16, 0);
        QRectF words = painter.boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, _message);
        words.adjust(-10, -6, 10, 6);
        QColor plate = theme.cardBackground;
        plate.setAlphaF(0.9);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(words, 8, 8);
        painter.setPen(mutedColour(theme));
        painter.drawText(room, Qt::AlignCenter | Qt::TextWordWrap, _message);
    }
}

void TrafficGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _plot->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
    _redrawCurves();
    _startSliding();
}

void TrafficGraph::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _redrawCurves();
    _startSliding();
}

void TrafficGraph::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (_slideTimer) killTimer(std::exchange(_slideTimer, 0));
}

void TrafficGraph::timerEvent(QTimerEvent* event) {
    if (event->timerId() != _slideTimer) return QWidget::timerEvent(event);
    // Once the newest second has slid out there is nothing left to move.
    if (_points.isEmpty() || _steadyNow() - _points.last().atMs > TrafficMonitor::window.count()) {
        killTimer(std::exchange(_slideTimer, 0));
        return;
    }
    _plot->update();
}

void TrafficGraph::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        _guides = QPixmap();
        _plot->update();
    }
    QWidget::changeEvent(event);
}

}  // namespace veltvpn
