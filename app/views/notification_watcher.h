#pragma once

#include "base/registration.h"
#include "models/vpn_status.h"
#include "views/tunnel_news.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

namespace veltvpn {

class AppGraph;
class TrayFacility;
class WindowFacility;

// Tells the user through the tray what happened while the window was hidden or minimised and the
// user did not cause it: the tunnel dropped and is being repaired, it is back, the repair has not
// succeeded for a while, the free hour ended, the subscription ends within three days. One message per
// event; none while the window is in view or the setting is off.
class NotificationWatcher {
public:
    // How long a repair goes on before the user hears that it has not succeeded.
    static constexpr std::chrono::minutes slowRepair{3};
    // How often the subscription's end is looked at, and how near it must be to be told.
    static constexpr std::chrono::minutes subscriptionCheckPeriod{10};
    static constexpr std::chrono::hours subscriptionWarning{72};

    // `view` gives the interface language; `window` may be null (no window: always hidden).
    NotificationWatcher(AppGraph& graph, TrayFacility& tray, WindowFacility* window, QWidget* view);
    ~NotificationWatcher();

    NotificationWatcher(const NotificationWatcher&) = delete;
    NotificationWatcher& operator=(const NotificationWatcher&) = delete;

    // Looks at the subscription's end now (also done every period).
    void checkSubscription();

private:
    void _onStatus(const VpnStatus& previous, const VpnStatus& next);
    void _onSlowRepair();
    void _tell(TunnelNews news, const VpnStatus& status);
    bool _mayShow() const;
    void _show(const QString& title, const QString& body);

    AppGraph& _graph;
    TrayFacility& _tray;
    WindowFacility* _window;
    QPointer<QWidget> _view;
    TunnelNewsReader _news;
    Registration _slowRepairTimer;
    Registration _statusSub;
    Registration _subscriptionTimer;
    // The subscription end told about: a renewal with a new end may be told about again.
    std::optional<QDateTime> _subscriptionTold;
};

}  // namespace veltvpn
