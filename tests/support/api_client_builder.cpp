/*
 * Builds ApiClient instances for tests from a scripted or a real loopback transport, with default
 * preferences, time and device facts that the fluent setters can replace. Each setter returns the
 * builder, and build or make passes the collected parts to ApiClient's constructor.
 */
#include "api_client_builder.h"

#include "fake_backend.h"
#include "fake_backend_http.h"
#include "fake_preferences.h"
#include "services/backend/qt_http_transport.h"

namespace veltvpn::test {

namespace {

// Real time needs no state of its own, so every client built without virtual time can share it.
Timers& realTimers() {
    // A function-local static, so it is created on first use and then shared by every builder that
    // keeps real time.
    static QtTimers timers;
    return timers;
}

const Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

HttpTransportFactory qtTransports() {
    return [] { return std::make_unique<QtHttpTransport>(); };
}

ApiClientSettings withOrigins(QString primary, QString fallback) {
    ApiClientSettings settings;
    settings.primary = std::move(primary);
    settings.fallback = std::move(fallback);
    return settings;
}

}  // namespace

// The scripted transport, with fixed placeholder origins, since ScriptedHttp answers without
// looking at the host.
ApiClientBuilder::ApiClientBuilder(ScriptedHttp& http)
    : _transports(http.factory()),
      _preferences(std::make_shared<FakePreferences>()),
      _timers(&realTimers()),
      _clock(&systemClock()),
      _settings(withOrigins(QStringLiteral("https://one.test"), QStringLiteral("https://two.test"))) {}

// Delegates to the origin constructor, so the fake backend is reached over real loopback HTTP.
ApiClientBuilder::ApiClientBuilder(FakeBackend& backend)
    : ApiClientBuilder(backend.primaryOrigin(), backend.fallbackOrigin()) {}

ApiClientBuilder::ApiClientBuilder(QString primary, QString fallback)
    : _transports(qtTransports()),
      _preferences(std::make_shared<FakePreferences>()),
      _timers(&realTimers()),
      _clock(&systemClock()),
      _settings(withOrigins(std::move(primary), std::move(fallback))) {}

ApiClientBuilder& ApiClientBuilder::preferences(std::shared_ptr<Preferences> preferences) {
    _preferences = std::move(preferences);
    return *this;
}

// Only pointers are kept, so the timers and the clock must still exist when build or make is
// called.
ApiClientBuilder& ApiClientBuilder::time(Timers& timers, const Clock& clock) {
    _timers = &timers;
    _clock = &clock;
    return *this;
}

ApiClientBuilder& ApiClientBuilder::device(DeviceFacts facts) {
    _device = std::move(facts);
    return *this;
}

ApiClientBuilder& ApiClientBuilder::device(QString osVersion, QString hostName) {
    // The lambdas capture copies of the strings, so the facts stay fixed after this call.
    return device(DeviceFacts{[osVersion] { return osVersion; }, [hostName] { return hostName; }});
}

ApiClientBuilder& ApiClientBuilder::probeUrls(QStringList urls) {
    _settings.probeUrls = std::move(urls);
    return *this;
}

// This replaces the whole settings object, so probe URLs set earlier are lost if probeUrls() was
// called before settings().
ApiClientBuilder& ApiClientBuilder::settings(ApiClientSettings settings) {
    _settings = std::move(settings);
    return *this;
}

ApiClient ApiClientBuilder::build() const {
    // When no device facts were set, the client gets this system's facts.
    return ApiClient(_transports, _preferences, *_timers, *_clock, _device.value_or(DeviceFacts::fromSystem()),
                     _settings);
}

std::unique_ptr<ApiClient> ApiClientBuilder::make() const {
    return std::make_unique<ApiClient>(_transports, _preferences, *_timers, *_clock,
                                       _device.value_or(DeviceFacts::fromSystem()), _settings);
}

}  // namespace veltvpn::test
