#pragma once

#include "models/user_error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace veltvpn {

// The keychain itself failed: locked, unavailable, access denied. An absent key is not an error.
class KeychainError : public UserError {
public:
    using UserError::UserError;
};

// Secure key-value storage of texts in the user's keychain. There is no plaintext fallback:
// when the keychain cannot be used, every operation fails with KeychainError.
// Arguments are taken by value: they must outlive the first suspension.
class Keychain {
public:
    virtual ~Keychain() = default;

    // The stored text, or nothing when the key is absent.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing an absent key succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

}  // namespace veltvpn
