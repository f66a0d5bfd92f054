/*
 * Provides in-process loopback servers for the backend's primary and fallback origins, signed
 * profile documents made with a fixed test key, and two kinds of unreachable ports: one that
 * refuses connections and one whose connects hang.
 */
#include "fake_backend.h"

#include <QDateTime>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace veltvpn::test {

namespace {
// A fixed test seed, so signatures are stable between runs; never used outside the tests.
const QByteArray testSeed = QByteArray("veltvpn-tests-signing-seed-32byt");
}  // namespace

// Both origins must be listening, or construction throws, so a test never runs against a missing
// server.
FakeBackend::FakeBackend() : _signer(testSeed) {
    if (!_primary.listen() || !_fallback.listen()) throw std::runtime_error("fake backend could not listen");
}

devbackend::Json FakeBackend::signedProfile(const QString& configStr, const devbackend::Json& subscription,
                                            const devbackend::Json& locations) const {
    return devbackend::Json{{"subscription", subscription},
                            {"config_str", configStr.toStdString()},
                            {"sig", sign(configStr.toUtf8()).toStdString()},
                            {"locations", locations}};
}

devbackend::Json FakeBackend::activeSubscription() {
    // The expiry is computed from the current UTC time, 30 days ahead, in ISO format.
    const QString expiry = QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate);
    return devbackend::Json{{"active", true}, {"expires_at", expiry.toStdString()}, {"plan", "Test"}};
}

quint16 FakeBackend::closedPort() {
    QTcpServer probe;
    // Port 0 lets the system choose a free port; once the server closes, nothing listens on it.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

StalledListener::StalledListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port makes bind pick one, and getsockname reads it back into address, which the
    // filler then connects to; length is both input and output.
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(_listener, 0) != 0 || ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("stalled listener: socket setup failed");
    _port = ntohs(address.sin_port);
    // A backlog of 0 holds one connection; this one fills it and is never accepted.
    _filler = ::socket(AF_INET, SOCK_STREAM, 0);
    // The filler's connect completes against the listener's backlog without being accepted, which
    // fills the single slot.
    if (_filler < 0 || ::connect(_filler, reinterpret_cast<sockaddr*>(&address), length) != 0)
        throw std::runtime_error("stalled listener: filler connect failed");
}

StalledListener::~StalledListener() {
    // The filler is closed before the listener; a descriptor still at -1 is skipped.
    if (_filler >= 0) ::close(_filler);
    if (_listener >= 0) ::close(_listener);
}

}  // namespace veltvpn::test
