#pragma once

#include "base/timers.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <variant>

namespace veltvpn {

using Json = nlohmann::ordered_json;
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// A body as delivered: decoded JSON when the answer declared a JSON content type, else text.
using HttpBody = std::variant<QString, Json>;

// Which statuses count as an answer; the others fail with a bad response. A redirection (300-399)
// never counts: it is not followed either, so headers never travel to another origin.
enum class StatusRule {
    success,   // 200-299
    below500,  // anything below 500 but a redirection
};

bool statusAccepted(StatusRule rule, int status);

// The largest answer a request takes unless it names its own limit.
inline constexpr qint64 defaultAnswerLimit = 1024 * 1024;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;       // sent in this order
    std::optional<Json> json;  // sent as application/json
    std::optional<QString> text;  // sent as UTF-8 text
    Millis connectTimeout{7000};
    Millis receiveTimeout{15000};
    // However the bytes trickle in, the request ends after this long.
    Millis deadline{60000};
    // A longer answer (after decompression) ends the request as too large.
    qint64 answerLimit = defaultAnswerLimit;
    StatusRule statusRule = StatusRule::success;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    HttpBody body;

    // The first header of that name, compared without case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool isJson() const { return std::holds_alternative<Json>(body); }
};

enum class HttpErrorKind {
    connectionTimeout,  // no connection within the connect time-out
    connectionError,    // refused, unresolved, unreachable
    receiveTimeout,     // connected and sent, then nothing for the receive time-out
    badResponse,        // an answer with a status the request does not accept
    badCertificate,
    cancelled,
    tooLarge,           // the answer grew past the request's limit
    malformedBody,      // a JSON content type with a body that is not a JSON document we accept
    other,
};

QString httpErrorKindName(HttpErrorKind kind);

// The one error type of the HTTP seam. A bad response carries the answer (status and body).
class HttpError : public std::runtime_error {
public:
    HttpError(HttpErrorKind kind, QString detail, std::optional<HttpResponse> response = std::nullopt);

    HttpErrorKind kind() const { return _kind; }
    // What went wrong beyond the kind; never the body of the answer.
    const QString& detail() const { return _detail; }
    const std::optional<HttpResponse>& response() const { return _response; }
    std::optional<int> status() const;
    // True when no connection could be made at all: the case for trying another origin.
    bool noConnection() const;

private:
    HttpErrorKind _kind;
    QString _detail;
    std::optional<HttpResponse> _response;
};

// One request in, an answer with an accepted status or an HttpError out.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // The request is taken by value: it must outlive the first suspension.
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
    // Aborts every request in flight (each fails as cancelled) and drops kept connections.
    virtual void close() = 0;
};

// JSON content types: application/json, text/json and any "+json" type.
bool isJsonContentType(const QByteArray& contentType);

// Decodes a body by its content type; throws HttpError (malformed body) on a JSON type whose body is not
// a document parseJsonText accepts, naming only the kind of fault and its byte. An empty body is always
// the empty text.
HttpBody decodeHttpBody(const QByteArray& contentType, const QByteArray& bytes);

// The body as a JSON object: a decoded object, or text that parseJsonText turns into one; nothing otherwise.
std::optional<Json> jsonObjectOf(const HttpBody& body);

}  // namespace veltvpn
