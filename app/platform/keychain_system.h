#pragma once

#include "platform/keychain.h"

#include <chrono>

namespace veltvpn {

// The user's keychain through QtKeychain: the macOS Keychain, the Secret Service on Linux.
// Every item is filed under one service name, which must not change between versions.
class SystemKeychain final : public Keychain {
public:
    explicit SystemKeychain(QString service, std::chrono::milliseconds timeout = defaultTimeout);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Long enough for the user to answer an unlock prompt.
    static constexpr std::chrono::milliseconds defaultTimeout{120000};

private:
    QString _service;
    std::chrono::milliseconds _timeout;
};

}  // namespace veltvpn
