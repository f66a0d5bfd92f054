/*
 * Serves HTTP/1.1 over QTcpServer on the caller's event loop. _accept wraps each socket in a
 * shared Connection, and _readFrom buffers bytes until a full head and its Content-Length body
 * have arrived. _dispatch picks a handler by "METHOD path", then " path", then the fallback,
 * records the request and emits requestReceived. _writeReply then serialises the reply, which may
 * be delayed or split into timed pieces. The busy flag keeps the requests on one connection
 * strictly sequential, and _finishReply clears it and parses any pipelined bytes still buffered.
 */
#include "http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace veltvpn::devbackend {

namespace {

// When this many bytes arrive without a blank line ending the head, the connection is aborted
// instead of buffering further.
constexpr qsizetype maxHeadSize = 64 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Unlisted codes get a generic phrase, so 429 goes out as "429 Status".
    default: return "Status";
    }
}

QString peerText(const QHostAddress& address) {
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4).toString() : address.toString();
}

// The method is uppercased so "get" and "GET" share a key; an empty method yields " /path", the
// any-method key that _handlerFor tries second.
QString routeKey(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

}  // namespace

// This is a linear scan that returns the first match, so later duplicate headers are never seen
// here.
QByteArray ServerRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

bool ServerRequest::hasHeader(const QByteArray& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// allow_exceptions is false, so an empty or malformed body yields a discarded value instead of
// throwing.
Json ServerRequest::json() const { return Json::parse(body.constBegin(), body.constEnd(), nullptr, false); }

ServerReply ServerReply::json(int status, const Json& body) {
    ServerReply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(body.dump());
    return reply;
}

ServerReply ServerReply::text(int status, QByteArray body, QByteArray contentType) {
    ServerReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

// With the content type cleared, _writeReply omits Content-Type but still sends Content-Length: 0.
ServerReply ServerReply::empty(int status) {
    ServerReply reply;
    reply.status = status;
    reply.contentType.clear();
    return reply;
}

// Shared between the socket's signal lambdas and the reply timers; buffer holds unparsed bytes,
// including pipelined requests.
struct HttpServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool busy = false;  // a request is being answered (or hangs)
};

HttpServer::HttpServer(QObject* parent) : QObject(parent), _listener(new QTcpServer(this)) {
    connect(_listener, &QTcpServer::newConnection, this, &HttpServer::_accept);
    _fallback = [](const ServerRequest&) { return ServerReply::json(404, Json{{"error", "not found"}}); };
}

HttpServer::~HttpServer() { closeConnections(); }

bool HttpServer::listen(quint16 port) {
    if (_listener->isListening()) return true;
    // Port 0 falls back to the last bound port: after listen() binds, say, 54321 and
    // stopListening() is called, listen() binds 54321 again. An already listening server returns
    // true whatever port is asked for.
    if (!_listener->listen(_address, port ? port : _port)) return false;
    _port = _listener->serverPort();
    return true;
}

void HttpServer::stopListening() { _listener->close(); }

bool HttpServer::isListening() const { return _listener->isListening(); }

void HttpServer::closeConnections() {
    // The list is copied and cleared first because aborting can fire the disconnected handler,
    // which erases from _connections while the loop is iterating.
    const auto connections = _connections;
    _connections.clear();
    for (const auto& connection : connections) {
        if (connection->socket) {
            connection->socket->abort();
            connection->socket->deleteLater();
        }
    }
}

QString HttpServer::origin() const {
    const QString host = _address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + _address.toString() + QLatin1Char(']')
                             : _address.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(_port);
}

void HttpServer::route(const QByteArray& method, const QString& path, ServerHandler handler) {
    _routes.insert(routeKey(method, path), std::move(handler));
}

void HttpServer::answer(const QByteArray& method, const QString& path, ServerReply reply) {
    route(method, path, [reply](const ServerRequest&) { return reply; });
}

void HttpServer::setFallback(ServerHandler handler) { _fallback = std::move(handler); }

int HttpServer::count(const QString& path) const {
    // This matches by path only, across all methods, since the last clearRequests().
    return static_cast<int>(
        std::count_if(_requests.begin(), _requests.end(), [&](const ServerRequest& r) { return r.path == path; }));
}

ServerHandler HttpServer::_handlerFor(const QByteArray& method, const QString& path) const {
    if (auto it = _routes.find(routeKey(method, path)); it != _routes.end()) return *it;
    if (auto it = _routes.find(routeKey({}, path)); it != _routes.end()) return *it;
    return _fallback;
}

void HttpServer::_accept() {
    // A single newConnection signal can cover several pending sockets, so the loop drains them
    // all.
    while (QTcpSocket* socket = _listener->nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        _connections.push_back(connection);
        std::weak_ptr<Connection> weak = connection;
        // The lambda captures a weak_ptr, so once closeConnections or a disconnect has dropped the
        // Connection, further reads do nothing.
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (auto c = weak.lock()) _readFrom(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, weak, socket] {
            if (auto c = weak.lock()) std::erase(_connections, c);
            socket->deleteLater();
        });
    }
}

void HttpServer::_readFrom(const std::shared_ptr<Connection>& connection) {
    if (!connection->socket) return;
    connection->buffer += connection->socket->readAll();
    // While a request is being answered, new bytes only accumulate; _finishReply parses them
    // later, which keeps pipelined requests in order.
    if (connection->busy) return;

    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (connection->buffer.size() > maxHeadSize) connection->socket->abort();
        return;
    }
    // The head is split on '\n' alone; the per-line trimmed() calls strip the '\r'.
    const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // A request line that is not exactly three tokens is aborted without any reply.
    if (requestLine.size() != 3) {
        connection->socket->abort();
        return;
    }
    ServerRequest request;
    request.method = requestLine[0];
    request.peer = peerText(connection->socket->peerAddress());
    const QUrl target(QString::fromLatin1(requestLine[1]));
    request.path = target.path();
    request.query = QUrlQuery(target);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // An unparsable value gives 0, and a repeated header means the last one wins.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
    }
    // For example, if the blank line starts at index 100 and Content-Length is 20, then total is
    // 124 and the body is bytes 104 to 123; a shorter buffer waits for more data.
    const qsizetype total = headEnd + 4 + contentLength;
    if (connection->buffer.size() < total) return;
    request.body = connection->buffer.mid(headEnd + 4, contentLength);
    connection->buffer.remove(0, total);

    const QByteArray connectionHeader = request.header("Connection").toLower();
    // HTTP/1.1 stays open unless "close" is sent, while HTTP/1.0 closes unless "keep-alive" is
    // sent.
    const bool closeAfter =
        connectionHeader == "close" || (requestLine[2] == "HTTP/1.0" && connectionHeader != "keep-alive");
    _dispatch(connection, std::move(request), closeAfter);
}

void HttpServer::_dispatch(const std::shared_ptr<Connection>& connection, ServerRequest request, bool closeAfter) {
    connection->busy = true;
    const ServerReply reply = _handlerFor(request.method, request.path)(request);
    const QString path = request.path;
    // The request is recorded after its handler runs, so a handler reading requests() does not see
    // the current request.
    _requests.push_back(std::move(request));
    Q_EMIT requestReceived(path);
    // A hanging reply leaves busy set, so later requests on this connection are never parsed.
    if (reply.hang) return;
    if (reply.delay.count() > 0) {
        std::weak_ptr<Connection> weak = connection;
        // Because the socket is the timer's context, the timer is cancelled if the socket is
        // deleted first.
        QTimer::singleShot(reply.delay, connection->socket, [this, weak, reply, closeAfter] {
            if (auto c = weak.lock()) _writeReply(c, reply, closeAfter);
        });
        return;
    }
    _writeReply(connection, reply, closeAfter);
}

void HttpServer::_writeReply(const std::shared_ptr<Connection>& connection, const ServerReply& reply,
                            bool closeAfter) {
    QTcpSocket* socket = connection->socket;
    if (!socket) return;
    // Drop closes without writing and leaves busy set.
    if (reply.drop) {
        socket->close();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    if (closeAfter) head += "Connection: close\r\n";
    head += "\r\n";

    const int pieces = std::max(1, reply.pieces);
    // This is a ceiling division: a 10-byte body in 3 pieces gives pieceSize 4 and parts of 4, 4
    // and 2 bytes.
    const qsizetype pieceSize = (reply.body.size() + pieces - 1) / pieces;
    QList<QByteArray> parts;
    for (qsizetype at = 0; at < reply.body.size(); at += std::max<qsizetype>(pieceSize, 1))
        parts.append(reply.body.mid(at, pieceSize));
    // The head goes out together with the first piece; the rest follow at pieceInterval,
    // 2×pieceInterval and so on.
    socket->write(head + (parts.isEmpty() ? QByteArray() : parts.takeFirst()));

    std::weak_ptr<Connection> weak = connection;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        QTimer::singleShot(reply.pieceInterval * (i + 1), socket, [this, weak, part = parts[i], last, closeAfter] {
            auto c = weak.lock();
            if (!c || !c->socket) return;
            c->socket->write(part);
            // Only the last piece finishes the reply; if the socket has vanished by then, busy is
            // never cleared.
            if (last) _finishReply(c, closeAfter);
        });
    }
    // This covers an empty body or a body sent in one piece.
    if (parts.isEmpty()) _finishReply(connection, closeAfter);
}

void HttpServer::_finishReply(const std::shared_ptr<Connection>& connection, bool closeAfter) {
    connection->busy = false;
    if (closeAfter) {
        // disconnectFromHost waits for pending writes to flush, and the disconnected handler then
        // removes the connection.
        connection->socket->disconnectFromHost();
        return;
    }
    // This picks up a pipelined request that arrived while the reply was being answered.
    if (!connection->buffer.isEmpty()) _readFrom(connection);
}

}  // namespace veltvpn::devbackend
