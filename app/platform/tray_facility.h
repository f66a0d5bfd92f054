#pragma once

#include "base/registration.h"

#include <QList>
#include <QString>

#include <functional>

namespace veltvpn {

// One entry of the tray menu. Every normal item carries an identifier the facility handed out.
struct TrayMenuItem {
    int id = 0;
    QString key;
    QString label;
    bool separator = false;
};

// The menu-bar tray: one icon with a tooltip, a context menu and short messages, and the clicks on them.
// Every operation may throw when the platform refuses it.
class TrayFacility {
public:
    struct Events {
        std::function<void()> iconMouseDown;       // left button pressed on the icon
        std::function<void()> iconRightMouseDown;  // right button pressed on the icon
        std::function<void(int)> menuItemClick;    // by the item's identifier
        std::function<void()> messageClick = {};   // a message the tray showed was clicked
    };

    virtual ~TrayFacility() = default;

    virtual Registration listen(Events events) = 0;
    // False while the desktop shows no tray at all: an icon set now would not be seen.
    virtual bool isAvailable() const = 0;
    // A colour image, not a template the system recolours.
    virtual void setIcon(const QString& path) = 0;
    virtual int newItemId() = 0;
    virtual void setContextMenu(const QList<TrayMenuItem>& items) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void popUpContextMenu() = 0;
    // A short message from the icon, as the desktop shows those (a balloon or a notification).
    virtual void showMessage(const QString& title, const QString& body) = 0;
    // Removes the icon.
    virtual void destroy() = 0;
};

}  // namespace veltvpn
