#pragma once

#include "base/registration.h"
#include "base/run_guard.h"
#include "connection/traffic_monitor.h"
#include "models/vpn_status.h"
#include "platform/tray_facility.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

namespace veltvpn {

class AppGraph;
class AppLocalizations;
class NotificationWatcher;
class WindowFacility;

// Lives around every screen for the whole run; owns the tray icon, the close-to-tray behaviour and the
// messages the tray shows while the window is hidden (a click on one opens the window).
// The menu and tooltip follow every status the controller publishes. Without a tray on the desktop,
// closing the window quits instead of hiding it: a hidden window could never be brought back.
class DesktopTray final : public QWidget {
    Q_OBJECT
public:
    DesktopTray(AppGraph& graph, QWidget* child, QWidget* parent = nullptr);
    ~DesktopTray() override;

    static constexpr const char* iconPath = ":/assets/tray_icon.png";

    // "VeltVPN — подключено" and the like.
    static QString toolTipFor(VpnStage stage);
    // With the speeds of the last second below while connected and the figures flow.
    static QString toolTipFor(VpnStage stage, const TrafficReport& traffic, qint64 steadyNowMs,
                              const AppLocalizations& texts);

    void onTrayIconMouseDown();
    void onTrayIconRightMouseDown();
    void onTrayMenuItemClick(const TrayMenuItem& item);
    void onWindowClose();

    // The menu set last.
    const QList<TrayMenuItem>& menu() const { return _menu; }

private:
    void _start();
    void _initTray();
    void _rebuildMenu(const VpnStatus& status);
    void _showToolTip(VpnStage stage);
    void _menuItemClicked(int id);
    void _showWindow();
    QCoro::Task<> _quit();

    AppGraph& _graph;
    std::shared_ptr<TrayFacility> _tray;
    std::shared_ptr<WindowFacility> _window;
    QList<TrayMenuItem> _menu;
    std::unique_ptr<NotificationWatcher> _notifications;
    Registration _started;
    Registration _traySub;
    Registration _statusSub;
    Registration _trafficSub;
    QString _toolTip;
    bool _quitting = false;
    Lifetime _lifetime;
};

}  // namespace veltvpn
