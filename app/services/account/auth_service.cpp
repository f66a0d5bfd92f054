/*
 * Signs the user in by exchanging a bot code for a token at the backend, then keeps that token in
 * SecureStorageService. loginWithCode trims the code and posts it to /app/auth. It turns HTTP
 * failures into user-facing AuthException texts, pulls "token" from the JSON answer, stores the
 * token and returns it. hasToken and currentToken only read the stored token, and logout clears
 * the store.
 */
#include "services/account/auth_service.h"

#include "models/auth_state.h"
#include "models/server_location.h"
#include "services/backend/api_client.h"
#include "services/account/secure_storage_service.h"

#include <QLoggingCategory>

namespace veltvpn {

namespace {

Q_LOGGING_CATEGORY(lcAuth, "veltvpn.auth")

const QString emptyCodeText = QStringLiteral("Введите код из бота");
const QString noTokenText = QStringLiteral("Сервер не вернул токен");
const QString badCodeText = QStringLiteral("Неверный или просроченный код");
const QString unreachableText = QStringLiteral(
    "Сервер недоступен — проверьте сеть. Если используете мобильный интернет/Wi-Fi с ограничениями, "
    "попробуйте сменить сеть.");

}  // namespace

AuthService::AuthService(ApiClient& api, SecureStorageService& storage) : _api(api), _storage(storage) {}

AuthService::~AuthService() = default;

QCoro::Task<QString> AuthService::loginWithCode(QString code) {
    const RunToken run = _lifetime.token();
    SecureStorageService& storage = _storage;

    // Nothing but white space is no code.
    const QString trimmed = code.trimmed();
    // For example, a code of only spaces or newlines fails here, before any request is sent.
    if (trimmed.isEmpty()) throw AuthException(emptyCodeText);

    // The exchange; its HTTP failures become the user's texts.
    std::optional<HttpResponse> response;
    Json body{{"code", trimmed.toStdString()}};
    try {
        response = co_await _api.post(QStringLiteral("/app/auth"), std::move(body));
    } catch (const HttpError& e) {
        qCDebug(lcAuth) << "sign-in failed:" << httpErrorKindName(e.kind()) << e.status().value_or(0);
        // Only 400 or 401 mean a bad code; any other failure, including one with no status, is
        // reported as an unreachable server.
        if (e.status() == 401 || e.status() == 400) throw AuthException(badCodeText);
        throw AuthException(unreachableText);
    }
    // The service ended during the request, so storage is not written.
    if (run.stale()) throw RunAbandoned();

    // Only a decoded object's non-null "token" counts.
    QString token;
    // A text body, a non-object, or a missing or null "token" leaves the token empty and ends in
    // noTokenText.
    if (const auto* json = std::get_if<Json>(&response->body); json && json->is_object()) {
        const auto member = json->find("token");
        if (member != json->end() && !member->is_null()) token = jsonValueText(*member);
    }
    if (token.isEmpty()) throw AuthException(noTokenText);

    // Kept, then answered.
    co_await storage.writeToken(token);
    qCDebug(lcAuth) << "signed in";
    co_return token;
}

QCoro::Task<bool> AuthService::hasToken() {
    const std::optional<QString> token = co_await _storage.readToken();
    // An empty stored text counts as not signed in.
    co_return token && !token->isEmpty();
}

QCoro::Task<std::optional<QString>> AuthService::currentToken() { co_return co_await _storage.readToken(); }

QCoro::Task<> AuthService::logout() { co_await _storage.clearAll(); }

}  // namespace veltvpn
