#include "services/backend/http_transport.h"

namespace veltvpn {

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
    case HttpErrorKind::other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

namespace {
std::string describe(HttpErrorKind kind, const QString& detail, const std::optional<HttpResponse>& response) {
    QString text = httpErrorKindName(kind);
    if (response) text += QStringLiteral(" (status %1)").arg(response->status);
    if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
    return text.toStdString();
}
}  // namespace

HttpError::HttpError(HttpErrorKind kind, QString detail, std::optional<HttpResponse> response)
    : std::runtime_error(describe(kind, detail, response)), _kind(kind), _response(std::move(response)) {}

std::optional<int> HttpError::status() const {
    if (_response) return _response->status;
    return std::nullopt;
}

bool HttpError::noConnection() const {
    return _kind == HttpErrorKind::connectionTimeout || _kind == HttpErrorKind::connectionError;
}

bool isJsonContentType(const QByteArray& contentType) {
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

HttpBody decodeHttpBody(const QByteArray& contentType, const QByteArray& bytes) {
    if (bytes.isEmpty() || !isJsonContentType(contentType)) return QString::fromUtf8(bytes);
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::exception& e) {
        throw HttpError(HttpErrorKind::other, QStringLiteral("malformed JSON answer: ") + QString::fromUtf8(e.what()));
    }
}

std::optional<Json> jsonObjectOf(const HttpBody& body) {
    if (const auto* json = std::get_if<Json>(&body)) {
        if (json->is_object()) return *json;
        return std::nullopt;
    }
    const QByteArray text = std::get<QString>(body).toUtf8();
    Json parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (parsed.is_object()) return parsed;
    return std::nullopt;
}

}  // namespace veltvpn
