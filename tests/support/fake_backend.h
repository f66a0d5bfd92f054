#pragma once

#include "ed25519_signer.h"
#include "http_server.h"

#include <QString>

namespace veltvpn::test {

using devbackend::HttpServer;
using devbackend::ServerReply;
using devbackend::ServerRequest;

// The backend's two origins as in-process loopback servers, scripted per test, plus the test
// signing key. Every route answers 404 until a test scripts it.
class FakeBackend {
public:
    FakeBackend();

    HttpServer& primary() { return _primary; }
    HttpServer& fallback() { return _fallback; }
    QString primaryOrigin() const { return _primary.origin(); }
    QString fallbackOrigin() const { return _fallback.origin(); }

    // The public half of the test key, as the application is given it.
    QString publicKeyBase64() const { return _signer.publicKeyBase64(); }
    QString sign(const QByteArray& text) const { return _signer.sign(text); }

    // A profile document whose config_str is signed with the test key.
    devbackend::Json signedProfile(const QString& configStr, const devbackend::Json& subscription,
                                   const devbackend::Json& locations) const;
    // A subscription the client accepts: active, expiring in 30 days.
    static devbackend::Json activeSubscription();

    // A loopback port nobody listens on: connections are refused.
    static quint16 closedPort();

private:
    devbackend::Ed25519Signer _signer;
    HttpServer _primary;
    HttpServer _fallback;
};

// A loopback port whose connects never complete: its listen backlog is full and nobody accepts, so the
// kernel drops further SYNs and a client sees a real connect time-out.
class StalledListener {
public:
    StalledListener();
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    quint16 port() const { return _port; }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

private:
    int _listener = -1;
    int _filler = -1;
    quint16 _port = 0;
};

}  // namespace veltvpn::test
