/*
 * Watches tunnel status and the subscription's end and turns both into tray messages. Each status
 * change goes through the news reader, which decides what is worth telling and whether a repair is
 * under way. While a repair lasts, a timer started at its first repairing status fires after
 * slowRepair and asks the reader for a slow-repair notice. A periodic timer calls
 * checkSubscription. Every message passes through _show, which drops it while the window is in
 * view or notifications are off.
 */
#include "views/notification_watcher.h"

#include "base/timers.h"
#include "l10n/app_localizations.h"
#include "l10n/date_format.h"
#include "l10n/service_texts.h"
#include "platform/tray_facility.h"
#include "platform/window_facility.h"
#include "state/app_providers.h"
#include "state/settings_notifier.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotify, "veltvpn.notify")

namespace veltvpn {

NotificationWatcher::NotificationWatcher(AppGraph& graph, TrayFacility& tray, WindowFacility* window, QWidget* view)
    : _graph(graph), _tray(tray), _window(window), _view(view) {
    _statusSub = graph.read(vpnControllerProvider).listen(
        [this](const VpnStatus& previous, const VpnStatus& next) { _onStatus(previous, next); });
    _subscriptionTimer = graph.read(timersProvider).every(subscriptionCheckPeriod, [this] { checkSubscription(); });
}

NotificationWatcher::~NotificationWatcher() = default;

void NotificationWatcher::_onStatus(const VpnStatus& previous, const VpnStatus& next) {
    const TunnelNews news = _news.read(previous, next);
    // The count towards a slow repair runs from the start of an outage to its end.
    if (!_news.repairing()) {
        _slowRepairTimer.cancel();
    } else if (!_slowRepairTimer.active()) {
        _slowRepairTimer = _graph.read(timersProvider).after(slowRepair, [this] { _onSlowRepair(); });
    }
    // Told after the timer is settled; _tell ignores none.
    _tell(news, next);
}

void NotificationWatcher::_onSlowRepair() {
    // Cancelled here so that a later repairing status finds no active timer and starts a fresh
    // count.
    _slowRepairTimer.cancel();
    // The status is read from the controller now, not taken from the change that started the
    // timer.
    _tell(_news.repairTakesLong(), _graph.read(vpnControllerProvider).state());
}

void NotificationWatcher::_tell(TunnelNews news, const VpnStatus& status) {
    if (news == TunnelNews::none) return;
    const AppLocalizations& texts = AppLocalizations::of(_view);
    // The error text is used only by the ended, repairFailed and freeHourEnded cases; with no
    // error, displayText gets an empty string.
    const QString reason = displayText(status.error().value_or(QString()), texts);
    switch (news) {
    case TunnelNews::none: return;
    case TunnelNews::dropped: return _show(texts.tunnelDroppedTitle(), texts.tunnelDroppedBody());
    case TunnelNews::ended: return _show(texts.tunnelDroppedTitle(), reason);
    case TunnelNews::back: return _show(texts.tunnelBackTitle(), texts.tunnelBackBody());
    case TunnelNews::repairFailed: return _show(texts.repairFailedTitle(), reason);
    // The body gets the minutes as a number, 3 for the three-minute slowRepair.
    case TunnelNews::repairIsSlow: return _show(texts.repairSlowTitle(), texts.repairSlowBody(slowRepair.count()));
    case TunnelNews::freeHourEnded: return _show(texts.freeHourEndedTitle(), reason);
    }
}

void NotificationWatcher::checkSubscription() {
    const std::optional<ConfigResult> profile = _graph.lastValueOrNothing(configProvider);
    // No config yet, an inactive subscription or no end date leaves nothing to tell.
    if (!profile || !profile->subscription.active || !profile->subscription.expiresAt) return;
    const QDateTime end = profile->subscription.expiresAt->toDateTime();
    const qint64 secondsLeft = _graph.read(clockProvider).now().secsTo(end);
    // Near means the end is still ahead and at most 72 hours away, that is within 259200 seconds;
    // an end already passed is not told.
    const bool near = secondsLeft > 0 && secondsLeft <= std::chrono::seconds(subscriptionWarning).count();
    // Once for each end, and only when it can be seen: a hidden window's next look tells it.
    if (!near || _subscriptionTold == end || !_mayShow()) return;
    // Recorded only once it can be shown, so a notice held back by a visible window is tried again
    // at the next check.
    _subscriptionTold = end;
    const AppLocalizations& texts = AppLocalizations::of(_view);
    _show(texts.subscriptionEndsTitle(), texts.subscriptionEndsBody(formatShortDate(end, texts.languageCode())));
}

bool NotificationWatcher::_mayShow() const {
    // With the window in view the screen tells it.
    const bool inView = _window && _window->isVisible() && !_window->isMinimized();
    // Shown only when the window is hidden, minimised or absent, and the notifications setting is
    // on.
    return !inView && _graph.read(settingsProvider).state().notifications;
}

void NotificationWatcher::_show(const QString& title, const QString& body) {
    if (!_mayShow()) return;
    try {
        // A tray failure of type std::exception is logged at debug level and otherwise dropped, so
        // it does not reach the status or timer callback.
        _tray.showMessage(title, body);
    } catch (const std::exception& e) {
        qCDebug(lcNotify) << "notification not shown:" << e.what();
    }
}

}  // namespace veltvpn
