#pragma once

#include "services/backend/http_transport.h"

#include <memory>

class QNetworkAccessManager;

namespace veltvpn {

// HttpTransport over QNetworkAccessManager. Keeps "no connection" and "no answer" apart: a connect
// timer runs from issue until the request has been sent, then an idle receive timer that every
// arriving byte restarts. An overall deadline on `Timers` ends a request that trickles, and an answer
// past the request's size limit ends it at once. Redirections are never followed. Destroying the
// transport aborts what is still in flight.
class QtHttpTransport final : public HttpTransport {
public:
    // `timers` runs the deadlines; null gives the transport timers of its own.
    explicit QtHttpTransport(Timers* timers = nullptr);
    ~QtHttpTransport() override;
    QtHttpTransport(const QtHttpTransport&) = delete;
    QtHttpTransport& operator=(const QtHttpTransport&) = delete;

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    void close() override;

private:
    QNetworkAccessManager& _network();

    std::unique_ptr<QNetworkAccessManager> _manager;
    std::shared_ptr<Timers> _timers;
};

}  // namespace veltvpn
