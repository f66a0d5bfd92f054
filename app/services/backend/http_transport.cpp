/*
 * Holds the transport-neutral parts of the HTTP seam: looking up a header on an answer, the error
 * type and its message, the status check, and decoding a body by its content type. A transport
 * checks the status with statusAccepted and turns the raw bytes into an HttpBody with
 * decodeHttpBody, where a failed JSON parse becomes an HttpError of the malformed-body kind.
 * jsonObjectOf later pulls an object out of either form of the body.
 */
#include "services/backend/http_transport.h"

#include "base/json_text.h"

namespace veltvpn {

// The scan runs in stored order, so the first of duplicate headers wins. An absent header and a
// header with an empty value both give an empty array.
QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

QString httpErrorKindName(HttpErrorKind kind) {
    switch (kind) {
    case HttpErrorKind::connectionTimeout: return QStringLiteral("connection time-out");
    case HttpErrorKind::connectionError: return QStringLiteral("connection error");
    case HttpErrorKind::receiveTimeout: return QStringLiteral("receive time-out");
    case HttpErrorKind::badResponse: return QStringLiteral("bad response");
    case HttpErrorKind::badCertificate: return QStringLiteral("bad certificate");
    case HttpErrorKind::cancelled: return QStringLiteral("cancelled");
    case HttpErrorKind::tooLarge: return QStringLiteral("answer too large");
    case HttpErrorKind::malformedBody: return QStringLiteral("malformed answer");
    case HttpErrorKind::other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

namespace {
// Builds the runtime_error message. For example, a bad response with status 404 and detail "/x"
// reads "bad response (status 404): /x", and the answer's body never enters it.
std::string describe(HttpErrorKind kind, const QString& detail, const std::optional<HttpResponse>& response) {
    QString text = httpErrorKindName(kind);
    if (response) text += QStringLiteral(" (status %1)").arg(response->status);
    if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
    return text.toStdString();
}
}  // namespace

HttpError::HttpError(HttpErrorKind kind, QString detail, std::optional<HttpResponse> response)
    : std::runtime_error(describe(kind, detail, response)),
      _kind(kind),
      _detail(std::move(detail)),
      _response(std::move(response)) {}

std::optional<int> HttpError::status() const {
    if (_response) return _response->status;
    return std::nullopt;
}

bool HttpError::noConnection() const {
    return _kind == HttpErrorKind::connectionTimeout || _kind == HttpErrorKind::connectionError;
}

bool statusAccepted(StatusRule rule, int status) {
    // Redirections fail under both rules. A 404 passes below500 but fails success, and a 302 fails
    // both.
    if (status >= 300 && status < 400) return false;
    switch (rule) {
    case StatusRule::success: return status >= 200 && status < 300;
    case StatusRule::below500: return status < 500;
    }
    return false;
}

bool isJsonContentType(const QByteArray& contentType) {
    // Only the media type before any parameters counts, lower-cased: "Application/Problem+JSON;
    // charset=utf-8" becomes "application/problem+json" and matches by its +json suffix.
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

HttpBody decodeHttpBody(const QByteArray& contentType, const QByteArray& bytes) {
    // An empty body stays text even under a JSON type, so an answer with no content does not fail
    // as malformed.
    if (bytes.isEmpty() || !isJsonContentType(contentType)) return QString::fromUtf8(bytes);
    try {
        return parseJsonText(std::string_view(bytes.constData(), bytes.size()));
    } catch (const JsonTextError& e) {
        throw HttpError(HttpErrorKind::malformedBody, QString::fromUtf8(e.what()));
    }
}

std::optional<Json> jsonObjectOf(const HttpBody& body) {
    if (const auto* json = std::get_if<Json>(&body)) {
        if (json->is_object()) return *json;
        return std::nullopt;
    }
    // Text gets a second chance, so JSON mislabelled as text still yields an object. An array or
    // scalar gives nothing in either branch.
    const QByteArray text = std::get<QString>(body).toUtf8();
    std::optional<Json> parsed = tryParseJsonText(std::string_view(text.constData(), text.size()));
    if (parsed && parsed->is_object()) return parsed;
    return std::nullopt;
}

}  // namespace veltvpn
