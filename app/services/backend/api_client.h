#pragma once

#include "base/run_guard.h"
#include "services/backend/http_transport.h"
#include "base/timers.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace veltvpn {

class Preferences;

using HttpTransportFactory = std::function<std::unique_ptr<HttpTransport>()>;

// What the backend answers at "/app/version".
struct LatestVersion {
    QString version;
    QString url;  // "" when the backend gave none
};

// The free-hour profile.
struct OnboardConfig {
    QString config;
    qint64 secondsLeft = 3600;
};

// Where the device headers come from; either may throw.
struct DeviceFacts {
    std::function<QString()> osVersion;
    std::function<QString()> hostName;

    // The operating system's version and the local host name as the platform reports them.
    static DeviceFacts fromSystem();
};

// Origins, probe URLs and time-outs; the defaults come from the build.
struct ApiClientSettings {
    QString primary;
    QString fallback;
    QStringList probeUrls;
    Millis connectTimeout{7000};
    Millis receiveTimeout{15000};
    Millis exitIpConnectTimeout{7000};
    Millis exitIpReceiveTimeout{10000};
    Millis probeTimeout{6000};

    static ApiClientSettings fromBuild();
};

// The one place of the backend wire protocol. Every call goes to the primary origin first and to the
// fallback origin only when no connection could be made there.
class ApiClient {
public:
    ApiClient(HttpTransportFactory transports, std::shared_ptr<Preferences> preferences, Timers& timers,
              const Clock& clock, DeviceFacts device = DeviceFacts::fromSystem(),
              ApiClientSettings settings = ApiClientSettings::fromBuild());
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // Both fail with HttpError (after the one fallback), which the callers turn into user texts.
    QCoro::Task<HttpResponse> post(QString path, Json body);
    QCoro::Task<HttpResponse> getWithToken(QString path, QString token);

    // These never fail: nothing (or false) stands for every failure.
    QCoro::Task<std::optional<Json>> fetchAnnouncement(QString token);
    QCoro::Task<std::optional<LatestVersion>> fetchLatestVersion();
    QCoro::Task<std::optional<OnboardConfig>> fetchOnboardConfig(QString hwid);
    QCoro::Task<std::optional<QString>> fetchExitIp();
    QCoro::Task<bool> probeAlive();

    static constexpr Millis onboardPause{1200};
    static constexpr int onboardAttempts = 3;

    // The largest answer of each kind of request. The profile and the free hour carry a whole core
    // configuration (a large one is about 1 MB); the other answers are a few short members.
    static constexpr qint64 configAnswerLimit = 4 * 1024 * 1024;
    static constexpr qint64 shortAnswerLimit = 64 * 1024;
    static constexpr qint64 probeAnswerLimit = 16 * 1024;
    // However slowly the bytes come, a request of that kind ends after this long.
    static constexpr Millis configDeadline{60000};
    static constexpr Millis shortDeadline{30000};
    static constexpr Millis probeDeadline{20000};

private:
    QCoro::Task<HttpResponse> _send(QString path, HttpRequest request);
    HttpRequest _request(QByteArray method, HttpHeaders headers, qint64 answerLimit = shortAnswerLimit,
                         Millis deadline = shortDeadline) const;
    HttpHeaders _auth(const QString& token) const;
    QCoro::Task<HttpHeaders> _authHwid(QString token);
    QCoro::Task<std::optional<OnboardConfig>> _tryOnboard(QString hwid, int attempt);
    std::shared_ptr<HttpTransport> _probeTransport();

    HttpTransportFactory _transports;
    std::unique_ptr<HttpTransport> _http;
    // The probes' own client, made on first use and kept: every probe asks the server to close its
    // connection, so none is pooled from before the tunnel, and no client is built per check.
    std::shared_ptr<HttpTransport> _probeHttp;
    std::shared_ptr<Preferences> _preferences;
    Timers& _timers;
    const Clock& _clock;
    DeviceFacts _device;
    ApiClientSettings _settings;
    QStringList _bases;
    // Coroutines that resume after the client is gone see false and stop.
    Lifetime _lifetime;
};

}  // namespace veltvpn
