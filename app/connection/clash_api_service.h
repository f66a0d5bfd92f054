#pragma once

#include "base/run_guard.h"
#include "services/backend/http_transport.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace veltvpn {

using HttpTransportFactory = std::function<std::unique_ptr<HttpTransport>()>;

// The running core's local control API: its groups, the node in use, switching the selector group
// and per-node delay tests. Every failure (no core, not listening yet, an odd answer) answers
// nothing or false; nothing throws and nothing is logged.
class ClashApiService {
public:
    // Over Qt networking unless a transport factory is given; the address comes from the build.
    explicit ClashApiService(HttpTransportFactory transports = {}, QString baseUrl = defaultBaseUrl());
    ~ClashApiService();
    ClashApiService(const ClashApiService&) = delete;
    ClashApiService& operator=(const ClashApiService&) = delete;

    QCoro::Task<std::optional<QString>> selectorTag();
    QCoro::Task<std::optional<QString>> autoGroupTag();
    // The node that carries the traffic: groups followed through their "now", at most 6 steps.
    QCoro::Task<std::optional<QString>> currentNodeTag();
    QCoro::Task<bool> selectOutbound(QString group, QString name);
    // The core's own delay test through the node, in milliseconds.
    QCoro::Task<std::optional<int>> nodeDelay(QString tag);

    static QString defaultBaseUrl();
    // A tag as one URI path component: letters, digits and -_.!~*'() stay, everything else is
    // percent-encoded UTF-8 (a space as %20).
    static QString encodeComponent(const QString& text);

    static constexpr Millis timeout{2000};
    static constexpr Millis delayReceiveTimeout{8000};
    static constexpr int delayTestLimitMs = 5000;
    static constexpr int followLimit = 6;

private:
    QCoro::Task<std::optional<Json>> _proxies();
    QCoro::Task<std::optional<QString>> _groupTag(QString type);
    HttpRequest _request(QByteArray method, const QString& path) const;

    std::unique_ptr<HttpTransport> _http;
    QString _baseUrl;
    Lifetime _lifetime;
};

// The key of the first entry of a "proxies" map whose type, lower-cased, is `type`.
std::optional<QString> groupOfType(const Json& proxies, const QString& type);
// The node in use as the groups of a "proxies" map point to it; nothing without a group.
std::optional<QString> nodeInUse(const Json& proxies);

}  // namespace veltvpn
