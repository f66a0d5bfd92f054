#pragma once

#include "platform/preferences.h"
#include "base/timers.h"

#include <QMap>
#include <QStringList>

#include <optional>

namespace veltvpn::test {

// An in-memory preferences store with switches to fail and an optional delay on a (virtual) clock.
class FakePreferences final : public Preferences {
public:
    QCoro::Task<std::optional<PreferenceValue>> get(QString key) override;
    QCoro::Task<> set(QString key, PreferenceValue value) override;
    QCoro::Task<> remove(QString key) override;

    // Makes every operation wait this long on the given timers before it acts.
    void setLatency(Timers* timers, Millis latency) {
        _timers = timers;
        _latency = latency;
    }

    QMap<QString, PreferenceValue> values;
    // When set, reads (get) or writes (set, remove) fail with a PreferencesError carrying this text.
    std::optional<QString> failReads;
    std::optional<QString> failWrites;
    // Every operation as it starts: "get KEY", "set KEY", "remove KEY".
    QStringList journal;

private:
    QCoro::Task<> delay();

    Timers* _timers = nullptr;
    Millis _latency{0};
};

}  // namespace veltvpn::test
