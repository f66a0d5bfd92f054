#pragma once

#include "base/listeners.h"
#include "platform/tray_facility.h"

#include <QObject>
#include <QPointer>

#include <QMenu>
#include <QSystemTrayIcon>

namespace veltvpn::host {

// The tray over QSystemTrayIcon: the system's status area on Linux desktops, the menu bar on macOS.
class QtTrayFacility final : public QObject, public TrayFacility {
    Q_OBJECT
public:
    QtTrayFacility();
    ~QtTrayFacility() override;

    Registration listen(Events events) override;
    bool isAvailable() const override;
    void setIcon(const QString& path) override;
    int newItemId() override { return ++_lastId; }
    void setContextMenu(const QList<TrayMenuItem>& items) override;
    void setToolTip(const QString& text) override;
    void popUpContextMenu() override;
    void showMessage(const QString& title, const QString& body) override;
    void destroy() override;

    // The menu set last, for tests of the host.
    QMenu* menu() const { return _menu; }
    QSystemTrayIcon* icon() const { return _icon; }

private:
    QSystemTrayIcon* _ensureIcon();

    QPointer<QSystemTrayIcon> _icon;
    QPointer<QMenu> _menu;
    int _lastId = 0;
    Listeners<> _mouseDown;
    Listeners<> _rightMouseDown;
    Listeners<int> _itemClick;
    Listeners<> _messageClick;
};

}  // namespace veltvpn::host
