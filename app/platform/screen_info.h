#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

namespace veltvpn {

struct Display {
    QRect visibleArea;  // without menu bar and dock
    bool primary = false;
};

class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    virtual QList<Display> displays() const = 0;
    virtual QPoint pointerPosition() const = 0;
};

// Top-left corner that centres a window of the given size in the visible area of the display
// holding the pointer, else the primary display, else the first one.
QPoint centredPosition(const QSize& windowSize, const QList<Display>& displays, const QPoint& pointer);

}  // namespace veltvpn
