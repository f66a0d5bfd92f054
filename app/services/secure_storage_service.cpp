#include "services/secure_storage_service.h"

namespace veltvpn {

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }
}  // namespace

SecureStorageService::SecureStorageService(std::shared_ptr<Keychain> keychain) : _keychain(std::move(keychain)) {}

std::shared_ptr<Keychain> SecureStorageService::store() const {
    if (!_keychain) throw KeychainError(QStringLiteral("The keychain is not available"));
    return _keychain;
}

// Each operation holds its own reference to the store, so nothing here touches `this` after a suspension.

QCoro::Task<std::optional<QString>> SecureStorageService::readToken() {
    auto keychain = store();
    co_return co_await keychain->read(key(tokenKey));
}

QCoro::Task<> SecureStorageService::writeToken(QString token) {
    auto keychain = store();
    co_await keychain->write(key(tokenKey), std::move(token));
}

QCoro::Task<std::optional<QString>> SecureStorageService::readConfig() {
    auto keychain = store();
    co_return co_await keychain->read(key(configKey));
}

QCoro::Task<> SecureStorageService::writeConfig(QString config) {
    auto keychain = store();
    co_await keychain->write(key(configKey), std::move(config));
}

QCoro::Task<std::optional<QString>> SecureStorageService::readSubscription() {
    auto keychain = store();
    co_return co_await keychain->read(key(subscriptionKey));
}

QCoro::Task<> SecureStorageService::writeSubscription(QString json) {
    auto keychain = store();
    co_await keychain->write(key(subscriptionKey), std::move(json));
}

QCoro::Task<std::optional<QString>> SecureStorageService::readLocations() {
    auto keychain = store();
    co_return co_await keychain->read(key(locationsKey));
}

QCoro::Task<> SecureStorageService::writeLocations(QString json) {
    auto keychain = store();
    co_await keychain->write(key(locationsKey), std::move(json));
}

QCoro::Task<bool> SecureStorageService::isOnboardingDone() {
    auto keychain = store();
    const auto value = co_await keychain->read(key(onboardingDoneKey));
    co_return value == QStringLiteral("1");
}

QCoro::Task<> SecureStorageService::setOnboardingDone() {
    auto keychain = store();
    co_await keychain->write(key(onboardingDoneKey), QStringLiteral("1"));
}

QCoro::Task<> SecureStorageService::clearAll() {
    auto keychain = store();
    co_await keychain->remove(key(tokenKey));
    co_await keychain->remove(key(configKey));
    co_await keychain->remove(key(subscriptionKey));
    co_await keychain->remove(key(locationsKey));
}

}  // namespace veltvpn
