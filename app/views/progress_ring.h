/*
 * Declares the spinning ring, whose timer runs only between its show and hide events.
 */
#pragma once

#include <QWidget>

namespace veltvpn {

// An indeterminate progress ring; it animates only while shown.
class ProgressRing final : public QWidget {
    Q_OBJECT
public:
    ProgressRing(int diameter, qreal lineWidth, QColor colour, QWidget* parent = nullptr);

    void setColour(const QColor& colour) {
        _colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    qreal _lineWidth;
    QColor _colour;
    // Arc start in degrees, from 0 to 354 in steps of 6.
    int _angle = 0;
    // Zero means that no timer is running.
    int _timerId = 0;
};

}  // namespace veltvpn
