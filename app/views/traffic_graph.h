#pragma once

#include "connection/traffic_monitor.h"

#include <QPixmap>
#include <QWidget>

class QPainter;

#include <functional>

namespace veltvpn {

// Download and upload speed over the last minute, newest at the right edge. The curves are drawn once
// per new figure into an image placed by time; between figures the image only slides left, one device
// pixel at a time, so the line moves smoothly and its shape never re-forms. A message (waiting, no
// traffic, reconnecting) is written across the graph when there is one.
class TrafficGraph final : public QWidget {
    Q_OBJECT
public:
    // `steadyNow` gives the steady clock the points are timed on.
    explicit TrafficGraph(std::function<qint64()> steadyNow, QWidget* parent = nullptr);

    void setReport(const TrafficReport& report);
    void setMessage(const QString& message);
    QString message() const { return _message; }
    // The top of the scale, for the label that names it.
    qint64 scaleTop() const { return _scaleTop; }
    // The largest rate, either way, among the seconds drawn.
    qint64 peak() const { return _peak; }

    static QColor downloadColour();
    static QColor uploadColour();
    // Segments of points: a new one begins after a gap, or where seconds are missing.
    static QList<QList<TrafficPoint>> segments(const QList<TrafficPoint>& points);
    // The top of the scale for a peak: 1, 2 or 5 times a power of ten, never below 10 kB/s.
    static qint64 niceTop(qint64 peak);

    QSize sizeHint() const override { return {360, 150}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _paintPlot(QPainter& painter);
    void _redrawCurves();
    void _drawGuides();
    void _startSliding();
    qreal _pixelsPerMs() const;

    std::function<qint64()> _steadyNow;
    QWidget* _plot = nullptr;
    QList<TrafficPoint> _points;
    QString _message;
    qint64 _scaleTop = 0;
    qint64 _peak = 0;
    // The curves as they stood at `_drawnAt`, slid left as time passes.
    QPixmap _curves;
    QPixmap _guides;
    qint64 _drawnAt = 0;
    int _slideTimer = 0;
};

}  // namespace veltvpn
