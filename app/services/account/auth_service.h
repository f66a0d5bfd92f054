#pragma once

#include "base/run_guard.h"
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
    RunToken lifetime() const { return _lifetime.token(); }

private:
    ApiClient& _api;
    SecureStorageService& _storage;
    Lifetime _lifetime;
};

}  // namespace veltvpn
