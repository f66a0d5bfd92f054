/*
 * Computes the top-left point that centres a window on the display under the pointer, else on the
 * primary display, else on the first one listed.
 */
#include "platform/screen_info.h"

namespace veltvpn {

QPoint centredPosition(const QSize& windowSize, const QList<Display>& displays, const QPoint& pointer) {
    if (displays.isEmpty()) return {0, 0};
    const Display* chosen = nullptr;
    for (const auto& display : displays) {
        if (display.visibleArea.contains(pointer)) {
            chosen = &display;
            break;
        }
    }
    if (!chosen) {
        for (const auto& display : displays) {
            if (display.primary) {
                chosen = &display;
                break;
            }
        }
    }
    if (!chosen) chosen = &displays.front();
    const QRect area = chosen->visibleArea;
    // For an area at (100, 0) sized 1920×1080 and an 800×600 window: (100+560, 0+240) = (660,
    // 240).
    return {area.x() + (area.width() - windowSize.width()) / 2, area.y() + (area.height() - windowSize.height()) / 2};
}

}  // namespace veltvpn
