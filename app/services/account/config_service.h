#pragma once

#include "base/run_guard.h"
#include "models/config_result.h"
#include "services/backend/http_transport.h"
#include "base/timers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace veltvpn {

class ApiClient;
class SecureStorageService;

// Fetches the signed profile, checks its Ed25519 signature, keeps the last good one in the keychain and
// answers that copy when the backend cannot be reached.
class ConfigService {
public:
    // The key is the Base64 Ed25519 public key of the profile signer; the build's by default.
    ConfigService(ApiClient& api, SecureStorageService& storage, const Clock& clock, QString publicKey = defaultPublicKey());
    ~ConfigService();
    ConfigService(const ConfigService&) = delete;
    ConfigService& operator=(const ConfigService&) = delete;

    // Fails with ConfigException (texts for the user), or passes a format or storage error on.
    QCoro::Task<ConfigResult> fetchConfig(QString token);
    // The cached locations; empty on any problem.
    QCoro::Task<QList<ServerLocation>> cachedLocations();

    // Expires with the service: coroutines that hold a reference check it after awaiting.
    RunToken lifetime() const { return _lifetime.token(); }

    static QString defaultPublicKey();

private:
    QCoro::Task<ConfigResult> _fresh(QString token);
    bool _verifySig(const std::string& text, const std::string& sig) const;
    static QList<ServerLocation> _parseLocations(const Json& value);
    QCoro::Task<> _cache(QString config, Subscription subscription, Json locations);
    QCoro::Task<std::optional<ConfigResult>> _readCache();

    ApiClient& _api;
    SecureStorageService& _storage;
    const Clock& _clock;
    QString _publicKey;
    Lifetime _lifetime;
};

}  // namespace veltvpn
