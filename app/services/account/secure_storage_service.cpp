/*
 * Turns each keychain item into a typed read or write under one fixed key name. Every public
 * method forwards to _readItem or _writeItem, or in clearAll calls the keychain directly, and each
 * of these first takes the store through _store, so a null keychain fails with KeychainError
 * before anything is read or written.
 */
#include "services/account/secure_storage_service.h"

namespace veltvpn {

namespace {
// The key constants are plain ASCII literals, so Latin-1 conversion gives them unchanged.
QString key(const char* name) { return QString::fromLatin1(name); }
}  // namespace

SecureStorageService::SecureStorageService(std::shared_ptr<Keychain> keychain) : _keychain(std::move(keychain)) {}

std::shared_ptr<Keychain> SecureStorageService::_store() const {
    if (!_keychain) throw KeychainError(QStringLiteral("The keychain is not available"));
    return _keychain;
}

// Each operation holds its own reference to the store, so nothing here touches `this` after a suspension.
QCoro::Task<std::optional<QString>> SecureStorageService::_readItem(const char* name) const {
    auto keychain = _store();
    co_return co_await keychain->read(key(name));
}

QCoro::Task<> SecureStorageService::_writeItem(const char* name, QString value) const {
    auto keychain = _store();
    co_await keychain->write(key(name), std::move(value));
}

// These accessors are not coroutines themselves; they hand back the task made by _readItem or
// _writeItem, whose key pointers refer to static literals that outlive any suspension.
QCoro::Task<std::optional<QString>> SecureStorageService::readToken() { return _readItem(tokenKey); }
QCoro::Task<> SecureStorageService::writeToken(QString token) { return _writeItem(tokenKey, std::move(token)); }
QCoro::Task<std::optional<QString>> SecureStorageService::readConfig() { return _readItem(configKey); }
QCoro::Task<> SecureStorageService::writeConfig(QString config) { return _writeItem(configKey, std::move(config)); }
QCoro::Task<std::optional<QString>> SecureStorageService::readSubscription() { return _readItem(subscriptionKey); }
QCoro::Task<> SecureStorageService::writeSubscription(QString json) { return _writeItem(subscriptionKey, std::move(json)); }
QCoro::Task<std::optional<QString>> SecureStorageService::readLocations() { return _readItem(locationsKey); }
QCoro::Task<> SecureStorageService::writeLocations(QString json) { return _writeItem(locationsKey, std::move(json)); }

QCoro::Task<bool> SecureStorageService::isOnboardingDone() {
    const auto value = co_await _readItem(onboardingDoneKey);
    // An absent item is an empty optional and compares unequal, so a flag that was never set reads
    // as false, as does any stored text other than "1".
    co_return value == QStringLiteral("1");
}

QCoro::Task<> SecureStorageService::setOnboardingDone() { return _writeItem(onboardingDoneKey, QStringLiteral("1")); }

// The four removals run in order; if one throws, the keys after it are left in place. The
// onboarding key is not among them.
QCoro::Task<> SecureStorageService::clearAll() {
    auto keychain = _store();
    co_await keychain->remove(key(tokenKey));
    co_await keychain->remove(key(configKey));
    co_await keychain->remove(key(subscriptionKey));
    co_await keychain->remove(key(locationsKey));
}

}  // namespace veltvpn
