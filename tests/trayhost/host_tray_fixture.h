#pragma once

// What both tray tests share: events flowing until a condition holds, and the host's real tray and
// window over the faked connection.
#include "connection_fixture.h"
#include "main_window.h"
#include "qt_tray_facility.h"
#include "qt_window_facility.h"
#include "views/desktop_tray.h"

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace veltvpn::test {

// Lets real events flow until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class HostTrayTest : public ConnectionTest {
protected:
    HostTrayTest() {
        platform.registerService<TrayFacility>(QStringLiteral("tray"), tray);
        platform.registerService<WindowFacility>(QStringLiteral("window"), window);
    }
    ~HostTrayTest() override {
        view.reset();
        delete mainWindow.data();
    }

    std::shared_ptr<host::QtTrayFacility> tray = std::make_shared<host::QtTrayFacility>();
    QPointer<host::MainWindow> mainWindow = new host::MainWindow();
    std::shared_ptr<host::QtWindowFacility> window = std::make_shared<host::QtWindowFacility>(mainWindow, nullptr);
    std::unique_ptr<DesktopTray> view;
};

}  // namespace veltvpn::test
