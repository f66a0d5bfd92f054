/*
 * Keeps the application's token, configuration, subscription, locations and onboarding flag as
 * named items in a shared Keychain. Each operation first takes the keychain through store(), which
 * throws KeychainError when the service was built without one, and then awaits the keychain's
 * read, write or remove.
 */
#include "services/secure_storage_service.h"

namespace veltvpn {

namespace {
// Item names are Latin-1 constants turned into keychain keys.
QString key(const char* name) { return QString::fromLatin1(name); }
}  // namespace

SecureStorageService::SecureStorageService(std::shared_ptr<Keychain> keychain) : _keychain(std::move(keychain)) {}

// A service built with a null keychain fails every operation with KeychainError instead of
// dereferencing it.
std::shared_ptr<Keychain> SecureStorageService::store() const {
    if (!_keychain) throw KeychainError(QStringLiteral("The keychain is not available"));
    return _keychain;
}

// Each operation holds its own reference to the store, so nothing here touches `this` after a suspension.
QCoro::Task<std::optional<QString>> SecureStorageService::readItem(const char* name) const {
    auto keychain = store();
    co_return co_await keychain->read(key(name));
}

QCoro::Task<> SecureStorageService::writeItem(const char* name, QString value) const {
    auto keychain = store();
    co_await keychain->write(key(name), std::move(value));
}

QCoro::Task<std::optional<QString>> SecureStorageService::readToken() { return readItem(tokenKey); }
QCoro::Task<> SecureStorageService::writeToken(QString token) { return writeItem(tokenKey, std::move(token)); }
QCoro::Task<std::optional<QString>> SecureStorageService::readConfig() { return readItem(configKey); }
QCoro::Task<> SecureStorageService::writeConfig(QString config) { return writeItem(configKey, std::move(config)); }
QCoro::Task<std::optional<QString>> SecureStorageService::readSubscription() { return readItem(subscriptionKey); }
QCoro::Task<> SecureStorageService::writeSubscription(QString json) { return writeItem(subscriptionKey, std::move(json)); }
QCoro::Task<std::optional<QString>> SecureStorageService::readLocations() { return readItem(locationsKey); }
QCoro::Task<> SecureStorageService::writeLocations(QString json) { return writeItem(locationsKey, std::move(json)); }

// Only the exact text "1", which setOnboardingDone writes, counts as done; a missing item or any
// other value gives false.
QCoro::Task<bool> SecureStorageService::isOnboardingDone() {
    const auto value = co_await readItem(onboardingDoneKey);
    co_return value == QStringLiteral("1");
}

QCoro::Task<> SecureStorageService::setOnboardingDone() { return writeItem(onboardingDoneKey, QStringLiteral("1")); }

// Removes the four items one at a time, each awaited before the next. The onboarding item is not
// among them, so isOnboardingDone still answers true after clearing.
QCoro::Task<> SecureStorageService::clearAll() {
    auto keychain = store();
    co_await keychain->remove(key(tokenKey));
    co_await keychain->remove(key(configKey));
    co_await keychain->remove(key(subscriptionKey));
    co_await keychain->remove(key(locationsKey));
}

}  // namespace veltvpn
