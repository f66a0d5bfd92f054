/*
 * Adapts the host's MainWindow to the window facility. The window is held by QPointer, so once it
 * is deleted every action does nothing and every query gives false. waitUntilReadyToShow applies
 * the options and then calls back from the event loop; show, hide, focus and close interception
 * all act on the same window.
 */
#include "qt_window_facility.h"

#include "main_window.h"
#include "platform/screen_info.h"

#include <QTimer>

namespace veltvpn::host {

QtWindowFacility::QtWindowFacility(MainWindow* window, std::shared_ptr<ScreenInfo> screens)
    : _window(window), _screens(std::move(screens)) {}

// Nothing to prepare: the window exists before the facility is built.
void QtWindowFacility::ensureInitialized() {}

void QtWindowFacility::waitUntilReadyToShow(const WindowOptions& options, std::function<void()> callback) {
    // With no window, the callback is dropped and never runs.
    if (!_window) return;
    // Back to the normal state first: not full screen, not maximized, not minimized.
    _window->setWindowState(Qt::WindowNoState);
    _window->resize(options.size);
    // Centring needs the screen service; without one, the window keeps its current position.
    if (options.centred && _screens) {
        _window->move(centredPosition(options.size, _screens->displays(), _screens->pointerPosition()));
    }
    _window->setMinimumSize(options.minimumSize);
    _window->setWindowTitle(options.title);
    // A zero timer runs the callback after this call returns. Because the window is the timer's
    // context, the callback does not run if the window is deleted first.
    QTimer::singleShot(0, _window, std::move(callback));
}

void QtWindowFacility::setContent(QWidget* content) {
    if (_window) _window->setContent(content);
}

void QtWindowFacility::show() {
    if (!_window) return;
    // A minimized window is restored before it is shown, raised and activated.
    if (_window->isMinimized()) _window->showNormal();
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void QtWindowFacility::focus() {
    if (_window) _window->setFocus(Qt::ActiveWindowFocusReason);
}

void QtWindowFacility::hide() {
    if (_window) _window->hide();
}

bool QtWindowFacility::isVisible() const { return _window && _window->isVisible(); }

bool QtWindowFacility::isMinimized() const { return _window && _window->isMinimized(); }

void QtWindowFacility::setPreventClose(bool prevent, std::function<void()> onCloseRequested) {
    // Turning prevention off clears the interceptor, so a user's close then really closes the
    // window.
    if (_window) _window->setCloseInterceptor(prevent ? std::move(onCloseRequested) : std::function<void()>{});
}

void QtWindowFacility::destroy() {
    if (_window) _window->destroyWindow();
}

void QtWindowFacility::requestRepaint() {
    if (_window) _window->update();
}

}  // namespace veltvpn::host
