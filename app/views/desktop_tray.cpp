#include "views/desktop_tray.h"

#include "base/detached_task.h"
#include "l10n/app_localizations.h"
#include "l10n/traffic_format.h"
#include "platform/platform_registry.h"
#include "platform/window_facility.h"
#include "state/app_providers.h"
#include "state/first_frame.h"
#include "views/notification_watcher.h"
#include "views/pass_through.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTray, "veltvpn.tray")

namespace veltvpn {

namespace {

QString statusWord(VpnStage stage) {
    switch (stage) {
    case VpnStage::connected: return QStringLiteral("подключено");
    case VpnStage::connecting:
    case VpnStage::reconnecting: return QStringLiteral("подключение…");
    case VpnStage::disconnected:
    case VpnStage::error: break;
    }
    return QStringLiteral("отключено");
}

}  // namespace

DesktopTray::DesktopTray(AppGraph& graph, QWidget* child, QWidget* parent)
    : QWidget(parent),
      _graph(graph),
      _tray(graph.platform().find<TrayFacility>()),
      _window(graph.platform().find<WindowFacility>()) {
    wrapChild(this, child);
    // Views shown without the platform (previews, tests of screens) get no tray.
    if (!_tray && !_window) return;
    if (_window) _window->setPreventClose(true, [this] { onWindowClose(); });
    // The icon, its menu and the tunnel they follow come after the first frame.
    _started = afterFirstFrame(graph, [this] { _start(); });
}

void DesktopTray::_start() {
    if (_tray) {
        _traySub = _tray->listen({[this] { onTrayIconMouseDown(); }, [this] { onTrayIconRightMouseDown(); },
                                  [this](int id) { _menuItemClicked(id); }, [this] { _showWindow(); }});
        _notifications = std::make_unique<NotificationWatcher>(_graph, *_tray, _window.get(), this);
    }
    _statusSub = _graph.read(vpnControllerProvider).listen([this](const VpnStatus&, const VpnStatus& next) {
        _rebuildMenu(next);
    });
    // The speeds join the tooltip while the core's figures flow (someone watches them); a new figure
    // comes once a second.
    _trafficSub = _graph.read(trafficMonitorProvider).listen([this](const TrafficReport&, const TrafficReport&) {
        // Other stages are the status's to tell.
        const VpnStage stage = _graph.read(vpnControllerProvider).state().stage();
        if (stage == VpnStage::connected) _showToolTip(stage);
    });
    _initTray();
}

DesktopTray::~DesktopTray() {
    _notifications.reset();
    // The window must not call back into a tray that is gone.
    if (_window) _window->setPreventClose(false, {});
}

QString DesktopTray::toolTipFor(VpnStage stage) { return QStringLiteral("VeltVPN — ") + statusWord(stage); }

void DesktopTray::_initTray() {
    if (!_tray) return;
    try {
        _tray->setIcon(QString::fromLatin1(iconPath));
    } catch (const std::exception& e) {
        // The menu and tooltip still go in: some desktops show an icon of their own.
        qCDebug(lcTray) << "tray icon not set:" << e.what();
    }
    _rebuildMenu(_graph.read(vpnControllerProvider).state());
}

void DesktopTray::_rebuildMenu(const VpnStatus& status) {
    if (!_tray) return;
    try {
        QList<TrayMenuItem> menu{
            {_tray->newItemId(), QStringLiteral("show"), QStringLiteral("Открыть VeltVPN")},
            {0, {}, {}, true},
            {_tray->newItemId(), QStringLiteral("connect"), QStringLiteral("Подключить")},
            {_tray->newItemId(), QStringLiteral("disconnect"), QStringLiteral("Отключить")},
            {0, {}, {}, true},
            {_tray->newItemId(), QStringLiteral("quit"), QStringLiteral("Выход")},
        };
        _tray->setContextMenu(menu);
        _menu = menu;
        _showToolTip(status.stage());
    } catch (const std::exception& e) {
        // The previous menu and tooltip stay; the next status tries again.
        qCDebug(lcTray) << "tray menu not set:" << e.what();
    }
}

QString DesktopTray::toolTipFor(VpnStage stage, const TrafficReport& traffic, qint64 steadyNowMs,
                                const AppLocalizations& texts) {
    const QString word = toolTipFor(stage);
    const std::optional<TrafficPoint> latest = traffic.latest(steadyNowMs);
    // Only figures that still flow: a closed stream leaves no old speed behind.
    if (stage != VpnStage::connected || !traffic.streaming || !latest) return word;
    return word + QStringLiteral("\n↓ ") + rateText(latest->rates.down, texts) + QStringLiteral("  ↑ ") +
           rateText(latest->rates.up, texts);
}

void DesktopTray::_showToolTip(VpnStage stage) {
    if (!_tray) return;
    const QString text = toolTipFor(stage, _graph.read(trafficMonitorProvider).state(),
                                    _graph.read(clockProvider).steady().count(), AppLocalizations::of(this));
    if (text == _toolTip) return;
    try {
        _tray->setToolTip(text);
        _toolTip = text;
    } catch (const std::exception& e) {
        qCDebug(lcTray) << "tray tooltip not set:" << e.what();
    }
}

void DesktopTray::onTrayIconMouseDown() { _showWindow(); }

void DesktopTray::onTrayIconRightMouseDown() {
    if (!_tray) return;
    try {
        _tray->popUpContextMenu();
    } catch (const std::exception& e) {
        qCDebug(lcTray) << "tray menu not shown:" << e.what();
    }
}

void DesktopTray::_menuItemClicked(int id) {
    for (const TrayMenuItem& item : _menu) {
        if (!item.separator && item.id == id) {
            onTrayMenuItemClick(item);
            return;
        }
    }
    // Not in the menu set last: a click on a menu already replaced.
}

void DesktopTray::onTrayMenuItemClick(const TrayMenuItem& item) {
    if (item.key == QLatin1String("show")) {
        _showWindow();
    } else if (item.key == QLatin1String("connect")) {
        startDetached(_graph.read(vpnControllerProvider).connect(), "connect from the tray");
    } else if (item.key == QLatin1String("disconnect")) {
        startDetached(_graph.read(vpnControllerProvider).disconnect(), "disconnect from the tray");
    } else if (item.key == QLatin1String("quit")) {
        startDetached(_quit(), "quit from the tray");
    }
}

void DesktopTray::_showWindow() {
    if (!_window) return;
    _window->show();
    _window->focus();
}

void DesktopTray::onWindowClose() {
    if (!_window || _quitting) return;
    // Only a tray the desktop shows can bring a hidden window back.
    if (_tray && _tray->isAvailable()) {
        _window->hide();
        return;
    }
    startDetached(_quit(), "quit on close without a tray");
}

QCoro::Task<> DesktopTray::_quit() {
    if (_quitting) co_return;
    _quitting = true;
    const RunToken alive = _lifetime.token();
    // Let the window close.
    if (_window) _window->setPreventClose(false, {});
    // Stop the tunnel: nothing keeps running once the application has gone.
    co_await _graph.read(vpnControllerProvider).disconnect();
    if (alive.stale()) co_return;
    // Remove the tray icon.
    if (_tray) {
        try {
            _tray->destroy();
        } catch (const std::exception& e) {
            qCDebug(lcTray) << "tray icon not removed:" << e.what();
        }
    }
    // Destroy the window; with its last window gone the host ends the process.
    if (_window) _window->destroy();
}

}  // namespace veltvpn
