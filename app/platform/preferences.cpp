/*
 * Implements the typed reads on top of the virtual get. Each one fetches the raw value, then
 * expectType passes absence through, unwraps a matching alternative, or throws PreferenceTypeError
 * naming both types.
 */
#include "platform/preferences.h"

namespace veltvpn {

namespace {

template <class T>
QString typeNameOf() {
    // Wraps a default T so that the name comes from the same index switch used for stored values.
    return preferenceTypeName(PreferenceValue(T{}));
}

template <class T>
std::optional<T> expectType(const QString& key, const std::optional<PreferenceValue>& value) {
    if (!value) return std::nullopt;
    if (const T* typed = std::get_if<T>(&*value)) return *typed;
    // For example, key "x" holding a text and read with getBool gives: Preference "x" holds a
    // text, not a boolean.
    throw PreferenceTypeError(QStringLiteral("Preference \"%1\" holds a %2, not a %3")
                                  .arg(key, preferenceTypeName(*value), typeNameOf<T>()));
}

}  // namespace

QString preferenceTypeName(const PreferenceValue& value) {
    // The indices follow the alternative order of PreferenceValue; reordering the variant changes
    // these names.
    switch (value.index()) {
    case 0: return QStringLiteral("boolean");
    case 1: return QStringLiteral("whole number");
    case 2: return QStringLiteral("text");
    default: return QStringLiteral("list of texts");
    }
}

QCoro::Task<std::optional<bool>> Preferences::getBool(QString key) {
    auto value = co_await get(key);
    co_return expectType<bool>(key, value);
}

QCoro::Task<std::optional<qint64>> Preferences::getInt(QString key) {
    auto value = co_await get(key);
    co_return expectType<qint64>(key, value);
}

QCoro::Task<std::optional<QString>> Preferences::getString(QString key) {
    auto value = co_await get(key);
    co_return expectType<QString>(key, value);
}

QCoro::Task<std::optional<QStringList>> Preferences::getStringList(QString key) {
    auto value = co_await get(key);
    co_return expectType<QStringList>(key, value);
}

}  // namespace veltvpn
