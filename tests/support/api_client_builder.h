#pragma once

#include "services/backend/api_client.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace veltvpn::test {

class FakeBackend;
class ScriptedHttp;

// Assembles an ApiClient for a test. Unset parts take the defaults: a fresh FakePreferences, real
// timers and the system clock, this system's device facts, and the origins of the chosen backend.
class ApiClientBuilder {
public:
    // A scripted backend that answers at once, with origins https://one.test and https://two.test.
    explicit ApiClientBuilder(ScriptedHttp& http);
    // Real loopback HTTP against the fake backend's two origins.
    explicit ApiClientBuilder(FakeBackend& backend);
    // Real loopback HTTP against these origins.
    ApiClientBuilder(QString primary, QString fallback);

    ApiClientBuilder& preferences(std::shared_ptr<Preferences> preferences);
    // Virtual or real time: the timers and the clock the client waits and stamps with.
    ApiClientBuilder& time(Timers& timers, const Clock& clock);
    ApiClientBuilder& device(DeviceFacts facts);
    // Fixed device facts.
    ApiClientBuilder& device(QString osVersion, QString hostName);
    ApiClientBuilder& probeUrls(QStringList urls);
    // Every setting at once, origins included.
    ApiClientBuilder& settings(ApiClientSettings settings);

    ApiClient build() const;
    std::unique_ptr<ApiClient> make() const;

private:
    HttpTransportFactory _transports;
    std::shared_ptr<Preferences> _preferences;
    Timers* _timers;
    const Clock* _clock;
    std::optional<DeviceFacts> _device;
    ApiClientSettings _settings;
};

}  // namespace veltvpn::test
