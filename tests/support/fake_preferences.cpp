/*
 * Each preference operation appends to the journal, waits the optional latency, then throws a
 * PreferencesError or acts on the values map; a missing key reads as nullopt rather than an error.
 */
#include "fake_preferences.h"

namespace veltvpn::test {

QCoro::Task<> FakePreferences::delay() {
    if (_timers && _latency.count() > 0) co_await _timers->sleep(_latency);
}

QCoro::Task<std::optional<PreferenceValue>> FakePreferences::get(QString key) {
    journal.append(QStringLiteral("get ") + key);
    co_await delay();
    if (failReads) throw PreferencesError(*failReads);
    auto it = values.constFind(key);
    if (it == values.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> FakePreferences::set(QString key, PreferenceValue value) {
    journal.append(QStringLiteral("set ") + key);
    co_await delay();
    if (failWrites) throw PreferencesError(*failWrites);
    values.insert(key, std::move(value));
}

QCoro::Task<> FakePreferences::remove(QString key) {
    journal.append(QStringLiteral("remove ") + key);
    co_await delay();
    // Removal counts as a write: failWrites, not a separate switch, makes it fail.
    if (failWrites) throw PreferencesError(*failWrites);
    values.remove(key);
}

}  // namespace veltvpn::test
