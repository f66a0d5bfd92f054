#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace veltvpn::devbackend {

using Json = nlohmann::ordered_json;
using Headers = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct ServerRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    Headers headers;  // in the order they arrived
    QByteArray body;
    QString peer;  // the connection's remote address (an IPv4-mapped one as plain IPv4)

    // The first header of that name, compared without case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body as JSON; discarded (is_discarded()) when it is not JSON.
    Json json() const;
};

// What the server does with a request.
struct ServerReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    Headers headers;
    std::chrono::milliseconds delay{0};  // before the status line
    bool hang = false;                   // never answer; the connection stays open
    bool drop = false;                   // close the connection without answering
    int pieces = 1;                      // the body goes out in this many pieces...
    std::chrono::milliseconds pieceInterval{0};  // ...this far apart

    static ServerReply json(int status, const Json& body);
    static ServerReply text(int status, QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
    static ServerReply empty(int status);
};

using ServerHandler = std::function<ServerReply(const ServerRequest&)>;

// A small HTTP/1.1 server, on loopback unless told another address, on the current thread's event loop. Every request is recorded
// before it is answered. Unknown paths answer 404.
class HttpServer final : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    // Port 0 picks a free one; listening again after stopListening() reuses the last port.
    bool listen(quint16 port = 0);
    // The address the next listen() binds; loopback by default.
    void setAddress(const QHostAddress& address) { _address = address; }
    // New connections are refused from now on; open connections stay.
    void stopListening();
    bool isListening() const;
    // Drops every open connection, answered or not.
    void closeConnections();

    quint16 port() const { return _port; }
    QString origin() const;

    // Any method when method is empty. A later route for the same key replaces the earlier one.
    void route(const QByteArray& method, const QString& path, ServerHandler handler);
    // Answers every request with the same reply.
    void answer(const QByteArray& method, const QString& path, ServerReply reply);
    void setFallback(ServerHandler handler);

    const std::vector<ServerRequest>& requests() const { return _requests; }
    int count(const QString& path) const;
    void clearRequests() { _requests.clear(); }

Q_SIGNALS:
    void requestReceived(const QString& path);

private:
    struct Connection;
    void _accept();
    void _readFrom(const std::shared_ptr<Connection>& connection);
    void _dispatch(const std::shared_ptr<Connection>& connection, ServerRequest request, bool closeAfter);
    void _writeReply(const std::shared_ptr<Connection>& connection, const ServerReply& reply, bool closeAfter);
    void _finishReply(const std::shared_ptr<Connection>& connection, bool closeAfter);
    ServerHandler _handlerFor(const QByteArray& method, const QString& path) const;

    QTcpServer* _listener;
    QHostAddress _address{QHostAddress::LocalHost};
    quint16 _port = 0;
    QHash<QString, ServerHandler> _routes;  // "METHOD path" or " path"
    ServerHandler _fallback;
    std::vector<ServerRequest> _requests;
    std::vector<std::shared_ptr<Connection>> _connections;
};

}  // namespace veltvpn::devbackend
