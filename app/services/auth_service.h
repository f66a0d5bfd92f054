#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace veltvpn {

class ApiClient;
class SecureStorageService;

// Exchanges a sign-in code for a bearer token and keeps the token in the keychain.
// Holding a stored token is being signed in.
class AuthService {
public:
    AuthService(ApiClient& api, SecureStorageService& storage);
    ~AuthService();
    AuthService(const AuthService&) = delete;
    AuthService& operator=(const AuthService&) = delete;

    // The stored token; fails with AuthException (or passes a storage error on).
    QCoro::Task<QString> loginWithCode(QString code);
    QCoro::Task<bool> hasToken();
    QCoro::Task<std::optional<QString>> currentToken();
    QCoro::Task<> logout();

    // Expires with the service: coroutines that hold a reference check it after awaiting.
    std::weak_ptr<void> lifetime() const { return _alive; }

private:
    ApiClient& _api;
    SecureStorageService& _storage;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace veltvpn
