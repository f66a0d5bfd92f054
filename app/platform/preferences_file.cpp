/*
 * Keeps typed preferences as one JSON object in a file, loaded lazily into _values by _contents
 * and served from there. set and remove change a copy and pass it to _save. _save writes the copy
 * through QSaveFile and replaces the cache only after the commit, so a failed write leaves both
 * file and cache as they were. A file that does not parse as an object is renamed aside and
 * treated as empty.
 */
#include "platform/preferences_file.h"

#include "base/json_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <limits>

Q_LOGGING_CATEGORY(lcPreferences, "veltvpn.preferences")

namespace veltvpn {

namespace {

using Json = nlohmann::ordered_json;

// The file holds the device identifier: readable by its owner only.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A name beside `path` that no earlier damaged copy has taken: the time of the move, numbered if need be.
QString asideName(const QString& path) {
    // The stem is the path plus ".corrupt-" and the UTC time to the second; if the stem and stem-2
    // already exist, the loop returns stem-3.
    const QString stem = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString name = stem;
    for (int n = 2; QFileInfo::exists(name); ++n) name = stem + QLatin1Char('-') + QString::number(n);
    return name;
}

Json toJson(const PreferenceValue& value) {
    if (const auto* flag = std::get_if<bool>(&value)) return *flag;
    if (const auto* number = std::get_if<qint64>(&value)) return *number;
    if (const auto* text = std::get_if<QString>(&value)) return text->toStdString();
    Json list = Json::array();
    for (const auto& item : std::get<QStringList>(value)) list.push_back(item.toStdString());
    return list;
}

std::optional<PreferenceValue> fromJson(const Json& json) {
    if (json.is_boolean()) return PreferenceValue(json.get<bool>());
    // Checked before is_number_integer, which is also true for unsigned values. Non-negative
    // numbers parse as unsigned, and one above the qint64 maximum is rejected rather than wrapped.
    if (json.is_number_unsigned()) {
        const auto number = json.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return PreferenceValue(static_cast<qint64>(number));
    }
    if (json.is_number_integer()) return PreferenceValue(json.get<qint64>());
    if (json.is_string()) return PreferenceValue(QString::fromStdString(json.get<std::string>()));
    if (json.is_array()) {
        QStringList list;
        for (const auto& item : json) {
            // One non-string item rejects the whole array; fractions, null and objects also fall
            // through to nothing.
            if (!item.is_string()) return std::nullopt;
            list.append(QString::fromStdString(item.get<std::string>()));
        }
        return PreferenceValue(list);
    }
    return std::nullopt;
}

}  // namespace

FilePreferences::FilePreferences(QString path) : _path(std::move(path)) {}

QString FilePreferences::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

const nlohmann::ordered_json& FilePreferences::_contents() {
    // Set only on success, so a read or rename failure throws and the next call tries again.
    if (_values) return *_values;
    QFile file(_path);
    // A missing file reads as empty and is not created until the first save.
    if (!file.exists()) return _values.emplace(Json::object());
    if (!file.open(QIODevice::ReadOnly))
        throw PreferencesError(QStringLiteral("Could not read the preferences: %1").arg(file.errorString()));
    const QByteArray contents = file.readAll();
    file.close();

    std::optional<Json> parsed = tryParseJsonText(std::string_view(contents.constData(), contents.size()));
    if (parsed && parsed->is_object()) {
        // A file left by an older version may be readable by others.
        if (file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) file.setPermissions(ownerOnly);
        return _values.emplace(std::move(*parsed));
    }

    // Kept aside rather than overwritten by the next change, beside any earlier damaged copy, so nothing
    // is lost for good.
    const QString aside = asideName(_path);
    if (!QFile::rename(_path, aside))
        throw PreferencesError(QStringLiteral("The preferences file is damaged and could not be set aside"));
    qCWarning(lcPreferences) << "damaged preferences file moved to" << aside;
    return _values.emplace(Json::object());
}

void FilePreferences::_writeContents(QIODevice& file, const QByteArray& contents) {
    if (file.write(contents) != contents.size())
        throw PreferencesError(QStringLiteral("Could not save the preferences: %1").arg(file.errorString()));
}

void FilePreferences::_save(nlohmann::ordered_json next) {
    if (!QDir().mkpath(QFileInfo(_path).absolutePath()))
        throw PreferencesError(QStringLiteral("Could not create the preferences directory"));
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        throw PreferencesError(QStringLiteral("Could not save the preferences: %1").arg(file.errorString()));
    // Before any byte is written; the new file replaces the old one with this mode.
    if (!file.setPermissions(ownerOnly))
        throw PreferencesError(QStringLiteral("Could not protect the preferences: %1").arg(file.errorString()));
    const std::string text = next.dump(2) + "\n";
    _writeContents(file, QByteArray::fromStdString(text));  // on a throw, QSaveFile discards the temporary file
    if (!file.commit())
        throw PreferencesError(QStringLiteral("Could not save the preferences: %1").arg(file.errorString()));
    // The cache is updated only after the commit, so any throw above leaves the previous contents
    // in effect.
    _values = std::move(next);
}

QCoro::Task<std::optional<PreferenceValue>> FilePreferences::get(QString key) {
    const auto& all = _contents();
    // Keys are looked up in their UTF-8 form.
    auto it = all.find(key.toStdString());
    if (it == all.end()) co_return std::nullopt;
    auto value = fromJson(*it);
    // A stored value that fromJson cannot map, such as a fraction or an object, is reported as a
    // type error rather than as absent.
    if (!value)
        throw PreferenceTypeError(
            QStringLiteral("Preference \"%1\" holds neither a boolean, a whole number, a text nor a list of texts")
                .arg(key));
    co_return value;
}

QCoro::Task<> FilePreferences::set(QString key, PreferenceValue value) {
    // A copy, so the cache stays unchanged if the save throws.
    Json next = _contents();
    // An existing key keeps its position in the ordered object; a new key is appended.
    next[key.toStdString()] = toJson(value);
    _save(std::move(next));
    co_return;
}

QCoro::Task<> FilePreferences::remove(QString key) {
    const auto& current = _contents();
    // An absent key writes nothing, so removing from a missing file does not create it.
    if (!current.contains(key.toStdString())) co_return;
    Json next = current;
    next.erase(key.toStdString());
    _save(std::move(next));
}

}  // namespace veltvpn
