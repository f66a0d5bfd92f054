#pragma once

#include "platform/keychain.h"
#include "base/timers.h"

#include <QMap>
#include <QStringList>

#include <optional>

namespace veltvpn::test {

// An in-memory keychain with switches to fail and an optional delay on a (virtual) clock.
class FakeKeychain final : public Keychain {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Makes every operation wait this long on the given timers before it acts.
    void setLatency(Timers* timers, Millis latency) {
        _timers = timers;
        _latency = latency;
    }

    QMap<QString, QString> items;
    // When set, the operation fails with a KeychainError carrying this text.
    std::optional<QString> failReads;
    std::optional<QString> failWrites;
    std::optional<QString> failRemoves;
    // Every operation as it starts: "read KEY", "write KEY", "remove KEY".
    QStringList journal;

private:
    QCoro::Task<> delay();

    Timers* _timers = nullptr;
    Millis _latency{0};
};

}  // namespace veltvpn::test
