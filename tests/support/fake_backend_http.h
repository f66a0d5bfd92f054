#pragma once

#include "services/backend/api_client.h"
#include "services/backend/http_transport.h"

#include <exception>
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

// A call started now and looked at later (after the test advanced time or ran the event loop).
template <class T>
class Started {
public:
    explicit Started(QCoro::Task<T> task) : _state(std::make_shared<State>()) { run(std::move(task), _state); }

    bool done() const { return _state->done; }
    bool failed() const { return _state->error != nullptr; }
    std::exception_ptr error() const { return _state->error; }
    // The answer; rethrows the call's error.
    const T& value() const {
        if (_state->error) std::rethrow_exception(_state->error);
        return *_state->value;
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> state) {
        try {
            state->value = co_await std::move(task);
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }
    std::shared_ptr<State> _state;
};

}  // namespace veltvpn::test
