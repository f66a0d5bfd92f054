#pragma once

#include "ed25519_signer.h"
#include "http_server.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <optional>

namespace veltvpn::devbackend {

// How "/app/config" delivers the profile.
enum class ProfileMode {
    signedText,      // config_str signed with the dev key
    unsignedObject,  // a plain config object, no signature
    badSignature,    // config_str changed after signing
    expired,         // signed, but the subscription ended yesterday
};

struct DevBackendOptions {
    quint16 primaryPort = 18080;
    quint16 fallbackPort = 18081;
    quint16 controlPort = 0;  // 0: no control origin
    QHostAddress listenAddress{QHostAddress::LocalHost};  // of the two origins; the control origin stays on loopback
    QStringList codes{QStringLiteral("a1b2c3"), QStringLiteral("123456")};
    QString exitIp;  // empty: the first node's server address in the template; "caller": the request's peer
    Json profileTemplate;  // {"subscription": {..., "expires_in_days": N}, "locations": [...], "config": {...}}
    QByteArray signingSeedBase64;
    QString version = QStringLiteral("0.1.0");
    QString downloadUrl = QStringLiteral("https://veltvpn.app/download");
    Json announcement;  // an object with "id", "title", "body"; null: none
    qint64 freeSeconds = 3600;
    ProfileMode profileMode = ProfileMode::signedText;
    QHash<QString, QString> failures;  // path -> a status number, "hang", "drop" or "delay:MS"
    bool refusePrimary = false;
    bool refuseFallback = false;
};

// The local stand-in for the service backend: the same answers on both origins, a sign-in with fixed
// codes, a signed profile built from a template, and switches for every failure the client handles.
// Every token it issues starts with "dev-token-", and every such token is accepted, so a token kept
// by the client survives a restart of the backend.
// The switches can be flipped while it runs through the control origin (GET/POST /state,
// GET /requests, POST /requests/clear).
class DevBackend final : public QObject {
public:
    explicit DevBackend(DevBackendOptions options, QObject* parent = nullptr);

    // Opens the origins; on failure tells why.
    bool start(QString* error);

    HttpServer& primary() { return _primary; }
    HttpServer& fallback() { return _fallback; }
    QString publicKeyBase64() const { return _signer.publicKeyBase64(); }

    // The switches as JSON, and a partial update of them; false with a reason on a bad value.
    Json state() const;
    bool applyState(const Json& changes, QString* error);

    static std::optional<ProfileMode> profileModeFromName(const QString& name);
    static QString profileModeName(ProfileMode mode);
    // "401", "hang", "drop", "delay:MS"; empty clears.
    static bool isFailureSpec(const QString& how);

private:
    ServerReply _handle(const ServerRequest& request);
    ServerReply _handleControl(const ServerRequest& request);
    std::optional<ServerReply> _failureFor(const QString& path) const;
    bool _authorized(const ServerRequest& request) const;

    ServerReply _auth(const ServerRequest& request);
    ServerReply _profile(const ServerRequest& request) const;
    ServerReply _announcement(const ServerRequest& request) const;
    ServerReply _onboard(const ServerRequest& request) const;
    Json _subscription(bool expired) const;
    void _applyRefusals();

    DevBackendOptions _options;
    Ed25519Signer _signer;
    HttpServer _primary;
    HttpServer _fallback;
    HttpServer _control;
};

}  // namespace veltvpn::devbackend
