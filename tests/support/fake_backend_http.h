#pragma once

#include "services/backend/api_client.h"
#include "services/backend/http_transport.h"
#include "task_helpers.h"  // Started: most tests of a script start calls and look later

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltvpn::test {

// The backend as a script behind the HTTP seam: every transport it makes answers at once from the same
// script and writes to the same journal, so coroutines run without a network and time stays virtual.
class ScriptedHttp {
public:
    // Answers a request with any status, or throws HttpError for a failure below HTTP. The transport
    // then applies the request's status rule, as the real one does. The default answers 404.
    std::function<HttpResponse(const HttpRequest&)> answer;

    struct Sent {
        int client;  // 0 is the first transport made, and so on
        HttpRequest request;
    };
    std::vector<Sent> sent;
    int clientsMade = 0;
    int clientsClosed = 0;  // closed or destroyed

    ScriptedHttp();
    HttpTransportFactory factory();

    // Requests whose URL path is this, in order.
    std::vector<HttpRequest> requestsTo(const QString& path) const;

    static HttpResponse json(int status, Json body);
    static HttpResponse text(int status, QString body);
    static HttpError failure(HttpErrorKind kind);
};

// Scripts for `answer`: the same response every time, or the same failure below HTTP.
using Answer = std::function<HttpResponse(const HttpRequest&)>;
inline Answer always(HttpResponse response) {
    return [response](const HttpRequest&) { return response; };
}
inline Answer failing(HttpErrorKind kind) {
    return [kind](const HttpRequest&) -> HttpResponse { throw ScriptedHttp::failure(kind); };
}

}  // namespace veltvpn::test
