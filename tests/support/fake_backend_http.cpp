/*
 * Provides an in-memory HTTP seam for tests. Each transport made by ScriptedHttp gets an
 * increasing id, records every request with that id in sent, and answers through the shared answer
 * function, throwing for statuses its request's rule rejects. clientsClosed counts each transport
 * once, whether it is closed explicitly or destroyed.
 */
#include "fake_backend_http.h"

namespace veltvpn::test {

namespace {

class ScriptedTransport final : public HttpTransport {
public:
    ScriptedTransport(ScriptedHttp& script, int id) : _script(script), _id(id) {}
    // A transport destroyed without close() still counts as closed, and _closed keeps one closed
    // twice from counting again.
    ~ScriptedTransport() override {
        if (!_closed) ++_script.clientsClosed;
    }

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        _script.sent.push_back({_id, request});
        HttpResponse response = _script.answer(request);
        const bool accepted = request.statusRule == StatusRule::below500
                                  ? response.status < 500
                                  : response.status >= 200 && response.status < 300;
        // A rejected status is thrown as badResponse with the response attached, the same way
        // TimedTransport does it.
        if (!accepted) throw HttpError(HttpErrorKind::badResponse, QStringLiteral("scripted"), std::move(response));
        co_return response;
    }
    void close() override {
        if (!_closed) ++_script.clientsClosed;
        _closed = true;
    }

private:
    ScriptedHttp& _script;
    int _id;
    bool _closed = false;
};

}  // namespace

ScriptedHttp::ScriptedHttp() {
    // Until a test replaces it, every request answers 404 with a JSON error body.
    answer = [](const HttpRequest&) { return json(404, Json{{"error", "not found"}}); };
}

HttpTransportFactory ScriptedHttp::factory() {
    // Ids start at 0 and increase in the order the client asks for transports.
    return [this] { return std::make_unique<ScriptedTransport>(*this, clientsMade++); };
}

std::vector<HttpRequest> ScriptedHttp::requestsTo(const QString& path) const {
    std::vector<HttpRequest> result;
    for (const auto& s : sent) {
        // Requests are returned in the order they were sent, whichever transport sent them.
        if (s.request.url.path() == path) result.push_back(s.request);
    }
    return result;
}

HttpResponse ScriptedHttp::json(int status, Json body) {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = std::move(body);
    return response;
}

HttpResponse ScriptedHttp::text(int status, QString body) {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain"}};
    response.body = std::move(body);
    return response;
}

HttpError ScriptedHttp::failure(HttpErrorKind kind) { return HttpError(kind, QStringLiteral("scripted")); }

}  // namespace veltvpn::test
