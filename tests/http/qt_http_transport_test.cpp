/*
 * Drives QtHttpTransport against real sockets on the loopback host: FakeBackend's primary and
 * fallback servers answering scripted ServerReply values, a StalledListener, and the
 * UnframedServer defined here. `attempt` wraps one send in a coroutine that records either the
 * response or the HttpError together with the elapsed wall time, and `run` blocks on it. `runInto`
 * starts a request and leaves it running, so a test can pump events and advance VirtualTime
 * meanwhile. The cases pin down the error kind reported for connect and receive time-outs, status
 * rules, redirects, answer limits, the overall deadline, and cancellation.
 */
#include "fake_backend.h"
#include "services/backend/qt_http_transport.h"
#include "virtual_time.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// `attempt` sets exactly one of response and error; exceptions other than HttpError propagate
// instead. elapsedMs is wall time even when a VirtualTime drives the transport's timers.
struct Outcome {
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
    qint64 elapsedMs = 0;
};

QCoro::Task<Outcome> attempt(HttpTransport& transport, HttpRequest request) {
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    try {
        outcome.response = co_await transport.send(std::move(request));
    } catch (const HttpError& e) {
        outcome.error = e;
    }
    outcome.elapsedMs = clock.elapsed();
    co_return outcome;
}

// waitFor spins an event loop until the task completes, which is what lets sockets and timers make
// progress.
Outcome run(HttpTransport& transport, HttpRequest request) {
    return QCoro::waitFor(attempt(transport, std::move(request)));
}

// A request started now and looked at later.
struct Running {
    bool done = false;
    Outcome outcome;
};

QCoro::Task<> runInto(HttpTransport& transport, HttpRequest request, std::shared_ptr<Running> into) {
    into->outcome = co_await attempt(transport, std::move(request));
    into->done = true;
}

// Answers every connection with a status line and headers of its own making, then `total` bytes of
// body in pieces, without a length: the body ends when the connection closes.
class UnframedServer {
public:
    // Listening on port 0 lets the system pick a free port, and origin() reads the port actually
    // bound.
    explicit UnframedServer(qint64 total) : _total(total) {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = _server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The request is read and discarded unparsed. Any data counts as a request, and
                // the reply starts at once.
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
                _feed(socket, 0);
            });
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }
    qint64 sent() const { return _sent; }

private:
    // `_feed` re-schedules itself through timers rather than looping. It stops as soon as the
    // client drops the connection, so `_sent` counts only what was written before the client gave
    // up.
    void _feed(QTcpSocket* socket, qint64 done) {
        if (socket->state() != QAbstractSocket::ConnectedState) return;
        if (done >= _total) {
            socket->disconnectFromHost();
            return;
        }
        // Only as fast as the client takes it, so that what was sent is what it could have read.
        if (socket->bytesToWrite() > 256 * 1024) {
            QTimer::singleShot(1, socket, [this, socket, done] { _feed(socket, done); });
            return;
        }
        // Pieces are at most 64 KiB and the last one is shorter. For example, a 64 MiB total takes
        // 1024 pieces.
        const QByteArray piece(std::min<qint64>(64 * 1024, _total - done), ' ');
        socket->write(piece);
        _sent += piece.size();
        // A zero-delay timer returns to the event loop between pieces, so writes are flushed and a
        // client disconnect is noticed before the next piece.
        QTimer::singleShot(0, socket, [this, socket, done, size = piece.size()] { _feed(socket, done + size); });
    }

    QTcpServer _server;
    qint64 _total;
    qint64 _sent = 0;
};

// The request carries the URL and both time-outs, two seconds each unless given.
HttpRequest get(const QString& url, Millis connect = 2000ms, Millis receive = 2000ms) {
    HttpRequest request;
    request.url = QUrl(url);
    request.connectTimeout = connect;
    request.receiveTimeout = receive;
    return request;
}

// Members are destroyed in reverse order, so the transport goes before the backend it talks to.
class QtHttpTransportTest : public ::testing::Test {
protected:
    FakeBackend backend;
    QtHttpTransport transport;
};

}  // namespace

TEST_F(QtHttpTransportTest, RefusedPortIsAConnectionError) {
    auto outcome = run(transport, get(QStringLiteral("http://127.0.0.1:%1/x").arg(FakeBackend::closedPort())));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), HttpErrorKind::connectionError);
    // A refused connection reports noConnection and carries no response.
    EXPECT_TRUE(outcome.error->noConnection());
    EXPECT_FALSE(outcome.error->response());
}

TEST_F(QtHttpTransportTest, UnresolvableHostIsAConnectionError) {
    // The .invalid top-level domain is reserved and never resolves.
    auto outcome = run(transport, get(QStringLiteral("http://veltvpn-test.invalid/x")));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), HttpErrorKind::connectionError);
}

TEST_F(QtHttpTransportTest, ConnectThatNeverCompletesIsAConnectTimeout) {
    StalledListener stalled;
    // The 5 s receive time-out leaves the 300 ms connect timer as the only one that can fire. The
    // elapsed bounds, 290 to 3000 ms, allow for timer slack.
    auto outcome = run(transport, get(stalled.origin() + "/x", 300ms, 5000ms));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), HttpErrorKind::connectionTimeout);
    EXPECT_TRUE(outcome.error->noConnection());
    EXPECT_GE(outcome.elapsedMs, 290);
    EXPECT_LT(outcome.elapsedMs, 3000);
}

TEST_F(QtHttpTransportTest, ListenerThatNeverAnswersIsAReceiveTimeout) {
    ServerReply hang;
    hang.hang = true;
    backend.primary().answer("GET", "/x", hang);
    auto outcome = run(transport, get(backend.primaryOrigin() + "/x", 5000ms, 300ms));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), HttpErrorKind::receiveTimeout);
    // The connection was made, so noConnection is false, and the count of 1 shows the request
    // reached the server once, with no retry.
    EXPECT_FALSE(outcome.error->noConnection());
    EXPECT_EQ(backend.primary().count("/x"), 1);
}

TEST_F(QtHttpTransportTest, ConnectTimerStopsOnceTheRequestIsSent) {
    // The answer comes after the connect time-out but within the receive time-out.
    auto slow = ServerReply::json(200, {{"ok", true}});
    slow.delay = 600ms;
    backend.primary().answer("GET", "/x", slow);
    // The 600 ms delay is past the 300 ms connect time-out but within the 2000 ms receive
    // time-out.
    auto outcome = run(transport, get(backend.primaryOrigin() + "/x", 300ms, 2000ms));
    ASSERT_TRUE(outcome.response) << outcome.error->what();
    EXPECT_EQ(outcome.response->status, 200);
}

TEST_F(QtHttpTransportTest, SlowBodyKeepsTheIdleReceiveTimerAlive) {
    auto trickle = ServerReply::text(200, QByteArray(80, 'a'));
    trickle.pieces = 8;
    trickle.pieceInterval = 150ms;
    backend.primary().answer("GET", "/slow", trickle);
    // Eight pieces at 150 ms take over a second in all. Each gap is under the 500 ms receive
    // time-out, so the timer restarts on every piece.
    auto outcome = run(transport, get(backend.primaryOrigin() + "/slow", 2000ms, 500ms));
    ASSERT_TRUE(outcome.response) << outcome.error->what();
    EXPECT_EQ(std::get<QString>(outcome.response->body), QString(80, 'a'));
    EXPECT_GT(outcome.elapsedMs, 1000);  // twice the receive time-out in total, never idle that long
}

TEST_F(QtHttpTransportTest, BodyThatStallsMidwayIsAReceiveTimeout) {
    auto stalling = ServerReply::text(200, QByteArray(20, 'a'));
    stalling.pieces = 2;
    stalling.pieceInterval = 1500ms;
    backend.primary().answer("GET", "/slow", stalling);
    // The 1500 ms gap between the two pieces is longer than the 300 ms receive time-out.
    auto outcome = run(transport, get(backend.primaryOrigin() + "/slow", 2000ms, 300ms));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), HttpErrorKind::receiveTimeout);
}

TEST_F(QtHttpTransportTest, ErrorStatusIsABadResponseWithItsBody) {
    backend.primary().answer("GET", "/x", ServerReply::json(500, {{"error", "boom"}}));
    backend.primary().answer("GET", "/y", ServerReply::text(401, "{not json", "application/json"));
    auto outcome = run(transport, get(backend.primaryOrigin() + "/x"));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), HttpErrorKind::badResponse);
    EXPECT_EQ(outcome.error->status(), 500);
    // For an error status, the decoded body stays reachable through the error's response.
    EXPECT_EQ(std::get<Json>(outcome.error->response()->body)["error"], "boom");

    // A broken body does not hide the status.
    outcome = run(transport, get(backend.primaryOrigin() + "/y"));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), HttpErrorKind::badResponse);
    EXPECT_EQ(outcome.error->status(), 401);
}

TEST_F(QtHttpTransportTest, StatusRuleBelow500AcceptsClientErrors) {
    backend.primary().answer("GET", "/missing", ServerReply::empty(404));
    backend.primary().answer("GET", "/down", ServerReply::empty(503));
    auto request = get(backend.primaryOrigin() + "/missing");
    request.statusRule = StatusRule::below500;
    // Under below500 a 404 is returned as a response, while a 503 is still an error carrying its
    // status.
    auto outcome = run(transport, request);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->status, 404);

    request.url = QUrl(backend.primaryOrigin() + "/down");
    outcome = run(transport, request);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->status(), 503);
}

TEST_F(QtHttpTransportTest, SendsHeadersInOrderAndJsonBody) {
    backend.primary().answer("POST", "/echo", ServerReply::json(200, {{"token", "t"}}));
    HttpRequest request = get(backend.primaryOrigin() + "/echo");
    request.method = "POST";
    // x-b is given before x-a, so the order check shows headers are sent in the order given, not
    // sorted.
    request.headers = {{"User-Agent", "VeltVPN-App"}, {"x-b", "2"}, {"x-a", "1"}};
    request.json = Json{{"code", "abc123"}};
    auto outcome = run(transport, request);
    ASSERT_TRUE(outcome.response);
    EXPECT_TRUE(outcome.response->isJson());
    EXPECT_EQ(outcome.response->header("content-type"), "application/json");

    const auto& seen = backend.primary().requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("User-Agent"), "VeltVPN-App");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.json(), (Json{{"code", "abc123"}}));
    qsizetype b = -1, a = -1;
    for (qsizetype i = 0; i < seen.headers.size(); ++i) {
        if (seen.headers[i].first == "x-b") b = i;
        if (seen.headers[i].first == "x-a") a = i;
    }
    // b >= 0 shows x-b was sent, and b < a also needs x-a to be found after it.
    EXPECT_GE(b, 0);
    EXPECT_LT(b, a);
}

TEST_F(QtHttpTransportTest, MalformedJsonAnswerIsAnError) {
    const std::string deep = std::string(80000, '[') + std::string(80000, ']');
    // The bodies are truncated JSON, nesting 80000 deep, a NUL inside the data, and a raw control
    // character inside a string.
    const QByteArray bodies[] = {"{\"a\":", QByteArray::fromStdString(deep), QByteArray("{\"a\":1}\0x", 10),
                                 "{\"uuid\":\"5ecret\x01\"}"};
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.left(20).toStdString());
        backend.primary().answer("GET", "/x", ServerReply::text(200, body, "application/json"));
        auto outcome = run(transport, get(backend.primaryOrigin() + "/x"));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->kind(), HttpErrorKind::malformedBody);
        // The error text must not quote the body's contents.
        EXPECT_FALSE(QString::fromUtf8(outcome.error->what()).contains(QStringLiteral("5ecret")));
    }
}

TEST_F(QtHttpTransportTest, RedirectionIsABadResponseAndIsNotFollowed) {
    backend.fallback().answer("GET", "/steal", ServerReply::json(200, {{"ok", true}}));
    // Each redirect status is tried under both status rules. The status stays on the error, and
    // the Location target on the fallback server is never requested, so the Authorization header
    // goes nowhere else.
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        ServerReply redirect = ServerReply::empty(status);
        redirect.headers = {{"Location", (backend.fallbackOrigin() + "/steal").toUtf8()}};
        backend.primary().answer("GET", "/x", redirect);
        for (const StatusRule rule : {StatusRule::success, StatusRule::below500}) {
            auto request = get(backend.primaryOrigin() + "/x");
            request.headers = {{"Authorization", "Bearer tk"}};
            request.statusRule = rule;
            auto outcome = run(transport, request);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->kind(), HttpErrorKind::badResponse);
            EXPECT_EQ(outcome.error->status(), status);
        }
    }
    EXPECT_EQ(backend.fallback().count("/steal"), 0);
}

TEST_F(QtHttpTransportTest, AnswerPastTheLimitEndsAsTooLarge) {
    // The body is 100002 bytes: 100000 letters between two quote marks.
    const QByteArray body = "\"" + QByteArray(100'000, 'a') + "\"";
    backend.primary().answer("GET", "/x", ServerReply::text(200, body, "application/json"));
    struct Case {
        qint64 limit;
        bool accepted;
    };
    // A limit equal to the body size is accepted, and one byte less ends as tooLarge.
    for (const Case c : {Case{body.size(), true}, Case{body.size() - 1, false}, Case{1000, false}}) {
        SCOPED_TRACE(c.limit);
        auto request = get(backend.primaryOrigin() + "/x");
        request.answerLimit = c.limit;
        auto outcome = run(transport, request);
        EXPECT_EQ(outcome.response.has_value(), c.accepted);
        if (!c.accepted) EXPECT_EQ(outcome.error->kind(), HttpErrorKind::tooLarge);
    }

    // Without a length the answer is cut off once it passes the limit, long before its end.
    UnframedServer unframed(64 * 1024 * 1024);
    auto request = get(unframed.origin() + "/x");
    request.answerLimit = 1024 * 1024;
    auto outcome = run(transport, request);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), HttpErrorKind::tooLarge);
    EXPECT_LT(unframed.sent(), 16 * 1024 * 1024);
}

TEST_F(QtHttpTransportTest, TricklingAnswerEndsAtTheOverallDeadline) {
    // A byte every 50 ms keeps the idle receive timer from ever firing.
    auto trickle = ServerReply::text(200, QByteArray(1000, 'a'));
    trickle.pieces = 1000;
    trickle.pieceInterval = 50ms;
    backend.primary().answer("GET", "/slow", trickle);
    VirtualTime time;
    // The transport measures the deadline on the injected VirtualTime, so the test steps over 30 s
    // in moments.
    QtHttpTransport timed(&time);
    auto request = get(backend.primaryOrigin() + "/slow", 2000ms, 500ms);
    request.deadline = 30000ms;
    auto running = std::make_shared<Running>();
    // The returned task is not awaited; the coroutine keeps running through the event loop and
    // reports into `running`.
    runInto(timed, request, running);

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.primary().count("/slow") == 1; }, 5000));
    QTest::qWait(700);  // longer than the receive time-out: only the trickle keeps the request open
    time.advance(29999ms);
    // Processing events lets any timer due at the advanced time fire before the check. At 29999 ms
    // the request must still be open.
    QCoreApplication::processEvents();
    EXPECT_FALSE(running->done);
    // One more millisecond reaches the 30000 ms deadline, which is reported as a receive time-out.
    time.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return running->done; }, 5000));
    ASSERT_TRUE(running->outcome.error);
    EXPECT_EQ(running->outcome.error->kind(), HttpErrorKind::receiveTimeout);
    // Under ten seconds of wall time shows no real 30 s wait took place.
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST_F(QtHttpTransportTest, CloseCancelsWhatIsInFlight) {
    ServerReply hang;
    hang.hang = true;
    backend.primary().answer("GET", "/x", hang);
    auto task = attempt(transport, get(backend.primaryOrigin() + "/x"));
    QEventLoop loop;
    QObject::connect(&backend.primary(), &HttpServer::requestReceived, &loop, &QEventLoop::quit);
    // The loop quits on requestReceived, so close() comes only after the request reached the
    // server.
    loop.exec();
    transport.close();
    auto outcome = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(outcome.error);
    // close() ends the in-flight request as cancelled rather than leaving the task pending.
    EXPECT_EQ(outcome.error->kind(), HttpErrorKind::cancelled);
}

TEST_F(QtHttpTransportTest, DestroyingTheTransportEndsTheRequest) {
    ServerReply hang;
    hang.hang = true;
    backend.primary().answer("GET", "/x", hang);
    auto doomed = std::make_unique<QtHttpTransport>();
    auto task = attempt(*doomed, get(backend.primaryOrigin() + "/x"));
    QEventLoop loop;
    QObject::connect(&backend.primary(), &HttpServer::requestReceived, &loop, &QEventLoop::quit);
    loop.exec();
    // Destroying the transport mid-request still completes the task, with a cancelled error.
    doomed.reset();
    auto outcome = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), HttpErrorKind::cancelled);
}
