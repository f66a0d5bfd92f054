/*
 * Tells resume listeners each time the application becomes active after being in any other state.
 */
#include "qt_app_lifecycle.h"

#include <QGuiApplication>

namespace veltvpn::host {

// _last starts from the current state, so an application that is already active is not reported as
// resumed by a repeated active signal.
QtAppLifecycle::QtAppLifecycle() : _last(QGuiApplication::applicationState()) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool resumed = state == Qt::ApplicationActive && _last != Qt::ApplicationActive;
        _last = state;
        if (resumed) _resumed.notify();
    });
}

}  // namespace veltvpn::host
