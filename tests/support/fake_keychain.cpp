/*
 * Each keychain operation logs itself in the journal first, then waits the optional latency, then
 * either throws the configured KeychainError or acts on the in-memory map, so a failed call still
 * shows in the journal and leaves items untouched.
 */
#include "fake_keychain.h"

namespace veltvpn::test {

QCoro::Task<> FakeKeychain::delay() {
    // Without timers, or with a latency of zero or less, the operation completes without waiting.
    if (_timers && _latency.count() > 0) co_await _timers->sleep(_latency);
}

QCoro::Task<std::optional<QString>> FakeKeychain::read(QString key) {
    journal.append(QStringLiteral("read ") + key);
    co_await delay();
    if (failReads) throw KeychainError(*failReads);
    auto it = items.constFind(key);
    if (it == items.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> FakeKeychain::write(QString key, QString value) {
    journal.append(QStringLiteral("write ") + key);
    co_await delay();
    if (failWrites) throw KeychainError(*failWrites);
    items.insert(key, value);
}

QCoro::Task<> FakeKeychain::remove(QString key) {
    journal.append(QStringLiteral("remove ") + key);
    co_await delay();
    if (failRemoves) throw KeychainError(*failRemoves);
    items.remove(key);
}

}  // namespace veltvpn::test
