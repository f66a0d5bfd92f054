#pragma once

#include <QSize>
#include <QString>

#include <functional>

class QWidget;

namespace veltvpn {

struct WindowOptions {
    QSize size;
    QSize minimumSize;
    bool centred = true;
    QString title;
};

// The main window as the library sees it.
class WindowFacility {
public:
    virtual ~WindowFacility() = default;

    virtual void ensureInitialized() = 0;
    // Leaves full screen / maximized / minimized, applies the options (centring on the display that
    // holds the pointer), then calls back once on the event loop.
    virtual void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> callback) = 0;
    virtual void setContent(QWidget* content) = 0;
    virtual void show() = 0;  // restores a minimized window and activates it
    virtual void focus() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // Shown, but only as an entry of the task bar or the dock.
    virtual bool isMinimized() const = 0;
    // While set, the user's close only calls the handler instead of closing.
    virtual void setPreventClose(bool prevent, std::function<void()> onCloseRequested) = 0;
    virtual void destroy() = 0;
    virtual void requestRepaint() = 0;
};

}  // namespace veltvpn
