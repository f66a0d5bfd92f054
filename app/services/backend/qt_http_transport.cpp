#include "services/backend/qt_http_transport.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace veltvpn {

namespace {

Q_LOGGING_CATEGORY(lcHttp, "veltvpn.http")

constexpr const char* cancelledMark = "veltvpnCancelled";

// A child of its reply: the two time-outs, the size limit, and which of them, if any, ended the request.
class ReplyTimeouts final : public QObject {
public:
    ReplyTimeouts(QNetworkReply* reply, Millis connectTimeout, Millis receiveTimeout, qint64 answerLimit)
        : QObject(reply), _reply(reply), _answerLimit(answerLimit) {
        _connect.setSingleShot(true);
        _receive.setSingleShot(true);
        _connect.setTimerType(Qt::PreciseTimer);
        _receive.setTimerType(Qt::PreciseTimer);
        _connect.setInterval(connectTimeout);
        _receive.setInterval(receiveTimeout);
        connect(&_connect, &QTimer::timeout, this, [this] { expire(HttpErrorKind::connectionTimeout); });
        connect(&_receive, &QTimer::timeout, this, [this] { expire(HttpErrorKind::receiveTimeout); });
        connect(reply, &QNetworkReply::requestSent, this, [this] { markSent(); });
        // Anything arriving proves the connection and restarts the idle receive timer; an answer that
        // announces or reaches more than the limit ends at once rather than filling memory.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            markActivity();
            const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > _answerLimit) expire(HttpErrorKind::tooLarge);
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            markActivity();
            if (_reply->bytesAvailable() > _answerLimit) expire(HttpErrorKind::tooLarge);
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this] { markActivity(); });
        connect(reply, &QNetworkReply::finished, this, [this] {
            _connect.stop();
            _receive.stop();
        });
        _connect.start();
    }

    bool sent() const { return _sent; }
    std::optional<HttpErrorKind> expired() const { return _expired; }

    // The overall deadline passed: a time-out of whichever phase the request is in.
    void deadlinePassed() { expire(_sent ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectionTimeout); }

private:
    void markSent() {
        _sent = true;
        _connect.stop();
        _receive.start();
    }
    void markActivity() {
        if (!_sent) {
            markSent();
            return;
        }
        _receive.start();
    }
    void expire(HttpErrorKind kind) {
        if (_expired || _reply->isFinished()) return;
        _expired = kind;
        _connect.stop();
        _receive.stop();
        _reply->abort();
    }

    QNetworkReply* _reply;
    qint64 _answerLimit;
    QTimer _connect;
    QTimer _receive;
    bool _sent = false;
    std::optional<HttpErrorKind> _expired;
};

// Resumes from the event loop, never inside the reply's own signal: whoever continues after the
// request may then destroy the transport (and with it the reply) without pulling it out from under Qt.
struct ReplyFinished {
    QNetworkReply* reply;
    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) {
        QObject::connect(
            reply, &QNetworkReply::finished, reply, [handle] { handle.resume(); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept {}
};

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Errors that Qt derives from the answer's status (as opposed to the connection failing).
bool isStatusError(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
}

HttpErrorKind kindOfNetworkError(QNetworkReply::NetworkError error, bool sent) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpErrorKind::connectionError;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::UnknownNetworkError:
        return sent ? HttpErrorKind::other : HttpErrorKind::connectionError;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return sent ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpErrorKind::badCertificate;
    case QNetworkReply::OperationCanceledError:
        return HttpErrorKind::cancelled;
    default:
        return HttpErrorKind::other;
    }
}

QByteArray requestBody(HttpRequest& request, QNetworkRequest& qtRequest) {
    const bool typed = std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
        return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    });
    if (request.json) {
        if (!typed) qtRequest.setRawHeader("Content-Type", "application/json");
        return QByteArray::fromStdString(request.json->dump());
    }
    if (request.text) {
        if (!typed) qtRequest.setRawHeader("Content-Type", "text/plain; charset=utf-8");
        return request.text->toUtf8();
    }
    return {};
}

HttpError tooLarge(const QString& where, qint64 limit) {
    return HttpError(HttpErrorKind::tooLarge, QStringLiteral("%1: over %2 bytes").arg(where).arg(limit));
}

// The answer of an error status keeps its body even when the body is not what its type says.
HttpBody lenientBody(const QByteArray& contentType, const QByteArray& bytes) {
    try {
        return decodeHttpBody(contentType, bytes);
    } catch (const HttpError&) {
        return QString::fromUtf8(bytes);
    }
}

}  // namespace

QtHttpTransport::QtHttpTransport(Timers* timers) {
    if (timers) {
        _timers = std::shared_ptr<Timers>(std::shared_ptr<Timers>(), timers);  // not owned
    } else {
        _timers = std::make_shared<QtTimers>();
    }
}

QtHttpTransport::~QtHttpTransport() {
    close();
    // Replies are the manager's children and their awaiting coroutines resume from the event loop.
    if (_manager) _manager.release()->deleteLater();
}

QNetworkAccessManager& QtHttpTransport::_network() {
    // Made at the first request: a manager costs the start memory and time, and some transports never send.
    if (!_manager) {
        _manager = std::make_unique<QNetworkAccessManager>();
        _manager->setAutoDeleteReplies(false);
        // A redirection would carry the request's headers, the token among them, to wherever it points.
        _manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *_manager;
}

void QtHttpTransport::close() {
    if (!_manager) return;
    for (const QPointer<QNetworkReply> reply : _manager->findChildren<QNetworkReply*>()) {
        if (!reply || reply->isFinished()) continue;
        reply->setProperty(cancelledMark, true);
        reply->abort();
    }
    _manager->clearConnectionCache();
}

QCoro::Task<HttpResponse> QtHttpTransport::send(HttpRequest request) {
    QNetworkRequest qtRequest(request.url);
    for (const auto& [name, value] : request.headers) qtRequest.setRawHeader(name, value);
    qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // One request per connection at a time keeps "sent" meaningful for the time-outs.
    qtRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const QByteArray body = requestBody(request, qtRequest);
    const QString where = request.url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);

    // Qt signals requestSent only when a request without a body also has no upload device.
    QNetworkAccessManager& network = _network();
    QNetworkReply* issued = body.isEmpty()
                                ? network.sendCustomRequest(qtRequest, request.method, static_cast<QIODevice*>(nullptr))
                                : network.sendCustomRequest(qtRequest, request.method, body);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(issued);
    auto* timeouts = new ReplyTimeouts(issued, request.connectTimeout, request.receiveTimeout, request.answerLimit);
    // The timers outlive the wait even when the transport does not.
    const std::shared_ptr<Timers> timers = _timers;
    const Registration deadline = timers->after(request.deadline, [watch = QPointer<ReplyTimeouts>(timeouts)] {
        if (watch) watch->deadlinePassed();
    });

    ReplyFinished finished{issued};
    co_await finished;
    // From here on only the reply is touched: the transport may be gone.

    if (auto expired = timeouts->expired()) {
        qCDebug(lcHttp) << request.method << where << "->" << httpErrorKindName(*expired);
        if (*expired == HttpErrorKind::tooLarge) throw tooLarge(where, request.answerLimit);
        throw HttpError(*expired, where);
    }
    if (reply->property(cancelledMark).toBool()) {
        qCDebug(lcHttp) << request.method << where << "-> cancelled";
        throw HttpError(HttpErrorKind::cancelled, where);
    }

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (!statusAttribute.isValid() || !isStatusError(error)) {
        const HttpErrorKind kind = kindOfNetworkError(error, timeouts->sent());
        qCDebug(lcHttp) << request.method << where << "->" << httpErrorKindName(kind) << reply->errorString();
        throw HttpError(kind, reply->errorString());
    }

    HttpResponse response;
    response.status = statusAttribute.toInt();
    response.headers = reply->rawHeaderPairs();
    const QByteArray contentType = reply->rawHeader("Content-Type");
    const QByteArray bytes = reply->readAll();
    if (bytes.size() > request.answerLimit) {
        qCDebug(lcHttp) << request.method << where << "->" << httpErrorKindName(HttpErrorKind::tooLarge);
        throw tooLarge(where, request.answerLimit);
    }
    qCDebug(lcHttp) << request.method << where << "->" << response.status;

    if (!statusAccepted(request.statusRule, response.status)) {
        response.body = lenientBody(contentType, bytes);
        throw HttpError(HttpErrorKind::badResponse, where, std::move(response));
    }
    response.body = decodeHttpBody(contentType, bytes);
    co_return response;
}

}  // namespace veltvpn
