#pragma once

#include "platform/preferences.h"

#include <nlohmann/json.hpp>

#include <optional>

class QIODevice;

namespace veltvpn {

// Preferences kept in a JSON file of our own: booleans, whole numbers, texts and arrays of texts keep
// their JSON types. Every change rewrites the file through a temporary file that replaces the old one
// only once complete, so a crash or a full disk mid-write leaves the previous file as it was.
class FilePreferences : public Preferences {
public:
    explicit FilePreferences(QString path);
    ~FilePreferences() override = default;

    // preferences.json in the per-user application configuration directory.
    static QString defaultPath();

    QCoro::Task<std::optional<PreferenceValue>> get(QString key) override;
    QCoro::Task<> set(QString key, PreferenceValue value) override;
    QCoro::Task<> remove(QString key) override;

protected:
    // Writes the complete new contents; throws PreferencesError on failure. Tests interrupt it.
    virtual void _writeContents(QIODevice& file, const QByteArray& contents);

private:
    const nlohmann::ordered_json& _contents();
    void _save(nlohmann::ordered_json next);

    QString _path;
    std::optional<nlohmann::ordered_json> _values;  // loaded on first use
};

}  // namespace veltvpn
