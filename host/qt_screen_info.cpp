/*
 * Lists each screen's available geometry, which leaves out areas the system reserves, and flags
 * the primary screen. It also reports the pointer's global position, all read live at each call.
 */
#include "qt_screen_info.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace veltvpn::host {

QList<Display> QtScreenInfo::displays() const {
    QList<Display> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        result.append(Display{screen->availableGeometry(), screen == primary});
    }
    return result;
}

QPoint QtScreenInfo::pointerPosition() const { return QCursor::pos(); }

}  // namespace veltvpn::host
