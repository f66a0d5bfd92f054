/*
 * Answers requests from the command line: execute picks a coroutine by command name, and each one
 * reads the shared state graph and replies with an ordered JSON object or a refusal text. Every
 * coroutine takes a lifetime token first and checks it after each await, refusing with "VeltVPN is
 * quitting" once it is stale. Connect, disconnect and location end by returning a fresh status
 * reply. _profile, _subscription and _knownLocations prefer what the graph already holds and fall
 * back to stored data or a fetch, turning any failure into an empty result.
 */
#include "main/remote_commands.h"

#include "base/detached_task.h"
#include "base/json_text.h"
#include "connection/connection_check.h"
#include "connection/profile_outbounds.h"
#include "l10n/app_localizations.h"
#include "state/app_providers.h"

#include <memory>

namespace veltvpn {

namespace {

using Json = nlohmann::ordered_json;

// nlohmann JSON keeps std::string; QString::toStdString gives the UTF-8 bytes.
std::string utf8(const QString& text) { return text.toStdString(); }

Json locationJson(const std::optional<ServerLocation>& location) {
    // No location means the automatic choice: the same five keys with auto set, so every row of
    // the locations list has one shape.
    if (!location) return Json{{"auto", true}, {"tag", ""}, {"country", ""}, {"city", ""}, {"flag", ""}};
    return Json{{"auto", false},
                {"tag", utf8(location->tag)},
                {"country", utf8(location->country)},
                {"city", utf8(location->city)},
                {"flag", utf8(location->flag)}};
}

Json subscriptionJson(const std::optional<Subscription>& subscription, const Clock& clock) {
    // Null without a subscription; expires_at and days_left are null where the subscription has no
    // date or daysLeft gives none.
    if (!subscription) return nullptr;
    Json json{{"active", subscription->active}, {"expired", subscription->isExpired(clock)}};
    json["expires_at"] = subscription->expiresAt ? Json(utf8(subscription->expiresAt->toIsoText())) : Json(nullptr);
    const std::optional<qint64> days = subscription->daysLeft(clock);
    json["days_left"] = days ? Json(*days) : Json(nullptr);
    return json;
}

// Case-insensitive, so "AUTO", "Auto" and a tag in any case match.
bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

Json connectedSecondsJson(const TrafficReport& report, const Clock& clock) {
    // Seconds from connectedSince to the clock's now; null when the report has no start time.
    return report.connectedSince ? Json(report.connectedSince->secsTo(clock.now())) : Json(nullptr);
}

Json totalsJson(const std::optional<TrafficTotals>& totals) {
    if (!totals) return nullptr;
    return Json{{"download", totals->down}, {"upload", totals->up}};
}

}  // namespace

RemoteCommands::RemoteCommands(AppGraph& graph, std::function<QString()> languageCode)
    : _graph(graph), _languageCode(std::move(languageCode)) {}

// Names match exactly and with case: "Status" falls to the unknown-command refusal, which quotes
// the name.
QCoro::Task<RemoteReply> RemoteCommands::execute(RemoteRequest request) {
    const QString& command = request.command;
    if (command == QLatin1String("status")) co_return co_await _status();
    if (command == QLatin1String("connect")) co_return co_await _connect(request.waitMs);
    if (command == QLatin1String("disconnect")) co_return co_await _disconnect();
    if (command == QLatin1String("locations")) co_return co_await _locations();
    if (command == QLatin1String("location")) co_return co_await _location(request.location);
    if (command == QLatin1String("check")) co_return co_await _check();
    if (command == QLatin1String("stats")) co_return co_await _stats();
    if (command == QLatin1String("quit")) co_return co_await _quit();
    co_return RemoteReply::refused(QStringLiteral("unknown command \"%1\"").arg(command));
}

QCoro::Task<RemoteReply> RemoteCommands::_status() {
    const RunToken run = _lifetime.token();
    const std::optional<Subscription> subscription = co_await _subscription();
    if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    // The node in use, asked now: with the window hidden nobody keeps it fresh.
    co_await _graph.read(autoNodeProvider).pollNow();
    if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    const VpnStatus& status = _graph.read(vpnControllerProvider).state();
    Json data{{"stage", stageName(status.stage())}};
    // Error text is set only in the error stage; any other stage, or an error stage without text,
    // gives null.
    data["error"] = status.stage() == VpnStage::error && status.error() ? Json(utf8(*status.error())) : Json(nullptr);
    data["signed_in"] = _graph.read(authProvider).state().phase == AuthPhase::loggedIn;
    data["location"] = locationJson(_graph.read(selectedLocationProvider).state());
    const std::optional<ServerLocation>& node = _graph.read(autoNodeProvider).state();
    // Null while the automatic node is unknown; location above is the user's choice and may be the
    // automatic row.
    data["node"] = node ? locationJson(node) : Json(nullptr);
    data["subscription"] = subscriptionJson(subscription, _graph.read(clockProvider));
    // What this session moved, asked of the core now (one request; none while the figures stream).
    TrafficMonitor& traffic = _graph.read(trafficMonitorProvider);
    const std::optional<TrafficTotals> totals = co_await traffic.freshTotals();
    if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    // Null when freshTotals yields none.
    data["totals"] = totalsJson(totals);
    data["connected_seconds"] = connectedSecondsJson(traffic.state(), _graph.read(clockProvider));
    co_return RemoteReply::done(std::move(data));
}

QCoro::Task<RemoteReply> RemoteCommands::_connect(qint64 waitMs) {
    const RunToken run = _lifetime.token();
    VpnController& controller = _graph.read(vpnControllerProvider);
    // Already connected: no new connect is started, and the reply is the status.
    if (controller.state().stage() == VpnStage::connected) co_return co_await _status();
    // Record the first outcome the controller publishes, so that a short error between two polls is not missed.
    struct Outcome {
        // Set once connecting or reconnecting is seen, so the disconnected stage before the
        // attempt starts is not read as a failure.
        bool began = false;
        std::optional<RemoteReply> reply;
    };
    // Shared by the listener and this coroutine; the listener writes, the loop below reads.
    auto outcome = std::make_shared<Outcome>();
    // Registered before connect starts, so no change is missed; the first of connected, error or
    // disconnected-after-began fixes the reply, and later changes are ignored. For example,
    // disconnected, connecting, disconnected gives "the connection was stopped".
    const Registration watch = controller.listen([outcome](const VpnStatus&, const VpnStatus& next) {
        if (outcome->reply) return;
        switch (next.stage()) {
        case VpnStage::connected: outcome->reply = RemoteReply::done(); break;
        case VpnStage::error:
            outcome->reply = RemoteReply::refused(next.error().value_or(QStringLiteral("the connection failed")));
            break;
        case VpnStage::disconnected:
            if (outcome->began) outcome->reply = RemoteReply::refused(QStringLiteral("the connection was stopped"));
            break;
        case VpnStage::connecting:
        case VpnStage::reconnecting: outcome->began = true; break;
        }
    });
    // Detached: the result reaches this coroutine only through the listener.
    startDetached(controller.connect(), "connect from the command line");
    // Wait for the outcome, up to the time the caller gave.
    Timers& timers = _graph.read(timersProvider);
    const Clock& clock = _graph.read(clockProvider);
    // Polls every connectPoll until a reply is set or the deadline passes; with waitMs 15000 the
    // loop ends at most one poll after 15 s.
    const QDateTime deadline = clock.now().addMSecs(waitMs);
    while (!outcome->reply && clock.now() < deadline) {
        co_await timers.sleep(connectPoll);
        if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    }
    if (!outcome->reply) {
        // Whole seconds by integer division: waitMs 2500 reads "not connected after 2 s".
        co_return RemoteReply::refused(QStringLiteral("not connected after %1 s (stage: %2)")
                                           .arg(waitMs / 1000)
                                           .arg(QLatin1String(stageName(controller.state().stage()))));
    }
    // A refusal from the listener is returned as is; a success is answered with the full status
    // rather than a bare done.
    if (!outcome->reply->ok) co_return *outcome->reply;
    co_return co_await _status();
}

QCoro::Task<RemoteReply> RemoteCommands::_quit() {
    // As the tray's quit: the tunnel ends as a disconnect does, the kill switch's block with it.
    const RunToken run = _lifetime.token();
    // Quit here only awaits the disconnect and then replies done.
    co_await _graph.read(vpnControllerProvider).disconnect();
    if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    co_return RemoteReply::done();
}

QCoro::Task<RemoteReply> RemoteCommands::_disconnect() {
    const RunToken run = _lifetime.token();
    // Awaited before the status, so the reply shows the stage after the disconnect call returns.
    co_await _graph.read(vpnControllerProvider).disconnect();
    if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    co_return co_await _status();
}

QCoro::Task<RemoteReply> RemoteCommands::_locations() {
    const RunToken run = _lifetime.token();
    const QList<ServerLocation> locations = co_await _knownLocations();
    if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    const std::optional<ServerLocation>& chosen = _graph.read(selectedLocationProvider).state();
    Json list = Json::array();
    // The automatic row comes first and is selected when no location is chosen.
    Json automatic = locationJson(std::nullopt);
    automatic["selected"] = !chosen.has_value();
    list.push_back(std::move(automatic));
    for (const ServerLocation& location : locations) {
        Json row = locationJson(location);
        // Selection compares tags exactly, while lookup by name ignores case.
        row["selected"] = chosen && chosen->tag == location.tag;
        list.push_back(std::move(row));
    }
    co_return RemoteReply::done(Json{{"locations", std::move(list)}});
}

QCoro::Task<RemoteReply> RemoteCommands::_location(QString name) {
    const RunToken run = _lifetime.token();
    std::optional<ServerLocation> choice;
    // "auto" in any case leaves choice empty, the same value the locations list marks as
    // automatic.
    if (!sameText(name, QStringLiteral("auto"))) {
        const QList<ServerLocation> locations = co_await _knownLocations();
        if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
        QStringList ambiguous;
        choice = locationNamed(name, locations, &ambiguous);
        // Checked before the missing case, since locationNamed also returns nothing when a name is
        // ambiguous.
        if (!ambiguous.isEmpty()) {
            co_return RemoteReply::refused(QStringLiteral("\"%1\" names several locations (%2): give one tag")
                                               .arg(name, ambiguous.join(QStringLiteral(", "))));
        }
        if (!choice) co_return RemoteReply::refused(QStringLiteral("no location \"%1\" (see: veltvpn locations)").arg(name));
    }
    // The same hand-over as the locations screen: the controller switches a running tunnel itself.
    co_await _graph.read(vpnControllerProvider).selectLocation(choice);
    if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    co_return co_await _status();
}

QCoro::Task<RemoteReply> RemoteCommands::_check() {
    const RunToken run = _lifetime.token();
    if (_graph.read(vpnControllerProvider).state().stage() != VpnStage::connected) {
        co_return RemoteReply::refused(QStringLiteral("not connected: nothing to check"));
    }
    // Time the whole request, as the check on the home screen does.
    const Clock& clock = _graph.read(clockProvider);
    const QDateTime started = clock.now();
    std::optional<QString> exitIp;
    try {
        exitIp = co_await _graph.read(apiClientProvider).fetchExitIp();
    } catch (...) {
        exitIp.reset();  // every failure of the probe is an absent address
    }
    if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    // Elapsed time covers the exit-IP probe alone, not the profile lookup that follows.
    const qint64 elapsedMs = started.msecsTo(clock.now());
    // Stored even when the probe failed, with no address.
    _graph.read(lastExitCheckProvider).set(ExitCheckRecord{exitIp, clock.now()});
    const std::optional<ConfigResult> profile = co_await _profile();
    if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    // Without a profile the node address set is empty, and the verdict is judged against no nodes.
    const ConnectionVerdict verdict = connectionVerdict(exitIp, profile ? nodeIps(profile->config) : QSet<QString>());
    const VerdictTexts texts =
        verdictTexts(verdict, lookupAppLocalizations(_languageCode()), exitIp.value_or(QString()), elapsedMs);
    // Indexed by the verdict's integer value: the order must match ConnectionVerdict's
    // declaration.
    static const char* const names[] = {"protected", "outside", "no_response"};
    Json data{{"verdict", names[static_cast<int>(verdict)]},
              {"exit_ip", exitIp ? Json(utf8(*exitIp)) : Json(nullptr)},
              {"elapsed_ms", elapsedMs},
              {"title", utf8(texts.title)},
              {"body", utf8(texts.body)}};
    co_return RemoteReply::done(std::move(data));
}

QCoro::Task<RemoteReply> RemoteCommands::_stats() {
    const RunToken run = _lifetime.token();
    if (_graph.read(vpnControllerProvider).state().stage() != VpnStage::connected) {
        co_return RemoteReply::refused(QStringLiteral("not connected: no traffic to show"));
    }
    // The figure of the last second; when nobody watches, the stream opens and the next one is awaited.
    TrafficMonitor& traffic = _graph.read(trafficMonitorProvider);
    const Clock& clock = _graph.read(clockProvider);
    // A question every second (stats --watch) keeps one stream open.
    traffic.holdBriefly();
    // The state's latest point as of the steady clock's count; when it has none, up to statsWait
    // is spent waiting for the next one.
    std::optional<TrafficPoint> latest = traffic.state().latest(clock.steady().count());
    if (!latest) {
        latest = co_await traffic.nextPoint(statsWait);
        if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    }
    if (!latest) co_return RemoteReply::refused(QStringLiteral("the core reports no traffic figures"));
    // Totals from the stream when present; otherwise one request to the core.
    std::optional<TrafficTotals> totals = traffic.state().totals;
    if (!totals) {
        totals = co_await traffic.freshTotals();
        if (run.stale()) co_return RemoteReply::refused(QStringLiteral("VeltVPN is quitting"));
    }
    // Read after the awaits, so peak and points reflect the state after them.
    const TrafficReport& report = traffic.state();
    const TrafficRates peak = report.peak();
    Json data{{"download_rate", latest->rates.down},
              {"upload_rate", latest->rates.up},
              {"peak_download_rate", peak.down},
              {"peak_upload_rate", peak.up}};
    data["totals"] = totalsJson(totals);
    data["connected_seconds"] = connectedSecondsJson(report, clock);
    // The seconds the graph draws, oldest first: how long ago, the bytes, and whether the line broke before.
    Json seconds = Json::array();
    // ago_ms is steady now minus the point's time: a point at 120000 with now 125500 gives 5500.
    const qint64 now = clock.steady().count();
    for (const TrafficPoint& point : report.points) {
        seconds.push_back(Json{{"ago_ms", now - point.atMs},
                               {"download", point.rates.down},
                               {"upload", point.rates.up},
                               {"after_gap", point.afterGap}});
    }
    data["last_minute"] = std::move(seconds);
    co_return RemoteReply::done(std::move(data));
}

QCoro::Task<std::optional<Subscription>> RemoteCommands::_subscription() {
    // The profile in hand; without one the cached subscription, never a fetch.
    if (const auto profile = _graph.currentValueOrNothing(configProvider)) co_return profile->subscription;
    const RunToken run = _lifetime.token();
    std::optional<QString> stored;
    try {
        stored = co_await _graph.read(secureStorageProvider).readSubscription();
    } catch (...) {
        stored.reset();
    }
    // A stale run or nothing stored gives no subscription; so do text that is not a JSON object
    // and a format error below.
    if (run.stale() || !stored) co_return std::nullopt;
    const std::optional<Json> json = tryParseJsonText(stored->toStdString());
    if (!json || !json->is_object()) co_return std::nullopt;
    try {
        co_return Subscription::fromJson(*json);
    } catch (const SubscriptionFormatError&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ConfigResult>> RemoteCommands::_profile() {
    // The profile a screen holds; without one (no screen shows it) a fetch, as a screen would start.
    if (auto profile = _graph.currentValueOrNothing(configProvider)) co_return profile;
    const RunToken run = _lifetime.token();
    std::optional<ConfigResult> fetched;
    try {
        // Any failure of the refresh becomes no profile, the same as a stale run.
        fetched = co_await _graph.refresh(configProvider);
    } catch (...) {
        fetched.reset();
    }
    if (run.stale()) co_return std::nullopt;
    co_return fetched;
}

QCoro::Task<QList<ServerLocation>> RemoteCommands::_knownLocations() {
    const RunToken run = _lifetime.token();
    const std::optional<ConfigResult> profile = co_await _profile();
    // With a profile its locations are returned even if the run went stale; a stale run without
    // one gives an empty list.
    if (run.stale() || profile) co_return profile ? profile->locations : QList<ServerLocation>();
    // Offline: the cached ones.
    try {
        // Any failure reading the cache gives an empty list.
        co_return co_await _graph.read(configServiceProvider).cachedLocations();
    } catch (...) {
        co_return QList<ServerLocation>();
    }
}

// Tags are tried first and the first case-insensitive match wins; then city, then country, where
// one match is returned and several fill ambiguous with their tags and return nothing without
// trying the next field. For example, "berlin" with two locations in that city returns nothing and
// lists both tags.
std::optional<ServerLocation> locationNamed(const QString& name, const QList<ServerLocation>& locations,
                                            QStringList* ambiguous) {
    // Cleared on entry, so a caller sees an empty list on every outcome but ambiguity; ambiguous
    // may be null.
    if (ambiguous) ambiguous->clear();
    for (const ServerLocation& location : locations)
        if (sameText(location.tag, name)) return location;
    // City before country: a name unique as a city wins even if a country shares it.
    for (auto field : {&ServerLocation::city, &ServerLocation::country}) {
        QList<ServerLocation> matches;
        for (const ServerLocation& location : locations)
            if (sameText(location.*field, name)) matches << location;
        if (matches.size() == 1) return matches.first();
        if (matches.size() > 1) {
            if (ambiguous)
                for (const ServerLocation& match : matches) *ambiguous << match.tag;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace veltvpn
