#pragma once

#include "models/user_error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace veltvpn {

// One stored preference: a boolean, a whole number, a text or a list of texts.
using PreferenceValue = std::variant<bool, qint64, QString, QStringList>;

// The store could not be read or written.
class PreferencesError : public UserError {
public:
    using UserError::UserError;
};

// A stored value is not of the type the reader asked for.
class PreferenceTypeError : public PreferencesError {
public:
    using PreferencesError::PreferencesError;
};

// The plain per-user preferences store. Values keep their type, so a reader that expects a boolean
// and finds a text is told so instead of getting a default. A write either lands whole or not at all.
// Arguments are taken by value: they must outlive the first suspension.
class Preferences {
public:
    virtual ~Preferences() = default;

    // Nothing when the key is absent.
    virtual QCoro::Task<std::optional<PreferenceValue>> get(QString key) = 0;
    virtual QCoro::Task<> set(QString key, PreferenceValue value) = 0;
    // Removing an absent key succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;

    // Typed reads: nothing when the key is absent, PreferenceTypeError when it holds another type.
    QCoro::Task<std::optional<bool>> getBool(QString key);
    QCoro::Task<std::optional<qint64>> getInt(QString key);
    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<std::optional<QStringList>> getStringList(QString key);
};

// "boolean", "whole number", "text" or "list of texts".
QString preferenceTypeName(const PreferenceValue& value);

}  // namespace veltvpn
