#pragma once

#include "base/run_guard.h"
#include "main/remote_protocol.h"
#include "models/config_result.h"
#include "models/server_location.h"
#include "models/subscription.h"

#include <QCoro/QCoroTask>

#include <chrono>

#include <functional>
#include <optional>

namespace veltvpn {

class AppGraph;

// Carries out the command line's requests against the state graph, as the tray and the screens do:
// the controller only through its public operations, the rest by reading the graph. Replies name
// their fields one by one, so the token and the sign-in code can never leave through them.
class RemoteCommands {
public:
    // `languageCode` gives the interface language the connection check's texts are written in.
    RemoteCommands(AppGraph& graph, std::function<QString()> languageCode);

    // "quit" ends the tunnel as a disconnect does, then answers; leaving is the host's, once the answer is out.
    QCoro::Task<RemoteReply> execute(RemoteRequest request);

    // How often a waiting connect looks at the outcome it has recorded.
    static constexpr std::chrono::milliseconds connectPoll{100};
    // How long "stats" waits for the core's next figure when none is fresh (it sends one a second).
    static constexpr std::chrono::milliseconds statsWait{3000};

private:
    QCoro::Task<RemoteReply> _status();
    QCoro::Task<RemoteReply> _connect(qint64 waitMs);
    QCoro::Task<RemoteReply> _disconnect();
    QCoro::Task<RemoteReply> _quit();
    QCoro::Task<RemoteReply> _locations();
    QCoro::Task<RemoteReply> _location(QString name);
    QCoro::Task<RemoteReply> _check();
    QCoro::Task<RemoteReply> _stats();
    QCoro::Task<std::optional<Subscription>> _subscription();
    QCoro::Task<std::optional<ConfigResult>> _profile();
    QCoro::Task<QList<ServerLocation>> _knownLocations();

    AppGraph& _graph;
    std::function<QString()> _languageCode;
    Lifetime _lifetime;
};

// The location a name means: a tag exactly, else a city, else a country (letter case ignored). None
// when nothing matches; `ambiguous` lists the tags when a city or country names several.
std::optional<ServerLocation> locationNamed(const QString& name, const QList<ServerLocation>& locations,
                                            QStringList* ambiguous = nullptr);

}  // namespace veltvpn
