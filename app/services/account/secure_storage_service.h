#pragma once

#include "platform/keychain.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace veltvpn {

// The typed keys of the user's keychain: token, cached profile, introduction flag.
// Keychain errors reach the caller unchanged.
class SecureStorageService {
public:
    static constexpr const char* tokenKey = "veltvpn_token";
    static constexpr const char* configKey = "veltvpn_singbox_config";
    static constexpr const char* subscriptionKey = "veltvpn_subscription";
    static constexpr const char* locationsKey = "veltvpn_locations";
    static constexpr const char* onboardingDoneKey = "veltvpn_onboarding_done";

    // A null keychain makes every operation fail with KeychainError.
    explicit SecureStorageService(std::shared_ptr<Keychain> keychain);

    QCoro::Task<std::optional<QString>> readToken();
    QCoro::Task<> writeToken(QString token);
    QCoro::Task<std::optional<QString>> readConfig();
    QCoro::Task<> writeConfig(QString config);
    QCoro::Task<std::optional<QString>> readSubscription();
    QCoro::Task<> writeSubscription(QString json);
    QCoro::Task<std::optional<QString>> readLocations();
    QCoro::Task<> writeLocations(QString json);

    // True exactly when the stored value is "1".
    QCoro::Task<bool> isOnboardingDone();
    QCoro::Task<> setOnboardingDone();

    // Removes the token and the cached profile, one after the other; keeps the introduction flag.
    QCoro::Task<> clearAll();

private:
    std::shared_ptr<Keychain> _store() const;
    QCoro::Task<std::optional<QString>> _readItem(const char* name) const;
    QCoro::Task<> _writeItem(const char* name, QString value) const;

    std::shared_ptr<Keychain> _keychain;
};

}  // namespace veltvpn
