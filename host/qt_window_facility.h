/*
 * Declares the window facility over the host's MainWindow. The window is watched through a
 * QPointer, and the shared screen service is used to centre it.
 */
#pragma once

#include "platform/window_facility.h"

#include <QPointer>

#include <memory>

namespace veltvpn {
class ScreenInfo;
}

namespace veltvpn::host {

class MainWindow;

// The window facility over the host's main window.
class QtWindowFacility final : public WindowFacility {
public:
    QtWindowFacility(MainWindow* window, std::shared_ptr<ScreenInfo> screens);

    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> callback) override;
    void setContent(QWidget* content) override;
    void show() override;
    void focus() override;
    void hide() override;
    bool isVisible() const override;
    bool isMinimized() const override;
    void setPreventClose(bool prevent, std::function<void()> onCloseRequested) override;
    void destroy() override;
    void requestRepaint() override;

private:
    // Goes null when the window is deleted, and every method checks it first.
    QPointer<MainWindow> _window;
    // May be null; centring is then skipped.
    std::shared_ptr<ScreenInfo> _screens;
};

}  // namespace veltvpn::host
