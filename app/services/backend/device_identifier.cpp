/*
 * Gives the device a lasting identifier in the preferences store: the stored one when present,
 * else a new one that is saved first and then returned.
 */
#include "services/backend/device_identifier.h"

#include "platform/preferences.h"

#include <QRandomGenerator>

namespace veltvpn {

QString newDeviceIdentifier() {
    // Each of two generators, seeded from the global one, draws a number in [0, 2^31), giving
    // "app-a-b" with a and b at most 2147483647.
    constexpr quint32 below = 2147483648u;  // 2^31
    QRandomGenerator first(QRandomGenerator::global()->generate());
    QRandomGenerator second(QRandomGenerator::global()->generate());
    return QStringLiteral("app-%1-%2").arg(first.bounded(below)).arg(second.bounded(below));
}

QCoro::Task<QString> readOrCreateDeviceIdentifier(std::shared_ptr<Preferences> preferences) {
    if (!preferences) throw PreferencesError(QStringLiteral("No preferences store"));
    const QString key = QString::fromLatin1(deviceIdentifierKey);
    std::optional<QString> stored = co_await preferences->getString(key);
    // An empty stored text counts as missing and is replaced.
    if (stored && !stored->isEmpty()) co_return *stored;
    const QString created = newDeviceIdentifier();
    co_await preferences->set(key, PreferenceValue(created));
    co_return created;
}

}  // namespace veltvpn
