// The profile service over a scripted backend that answers any bytes. The first byte picks how they are
// delivered (content type, status). Properties: a fetch answers or fails with a user text, never with
// another error; a profile that was answered is cached so that the next fetch, with the backend gone,
// answers it again unchanged.
#include "base/json_text.h"
#include "fake_backend_http.h"
#include "fake_keychain.h"
#include "fake_preferences.h"
#include "fuzz_checks.h"
#include "models/config_result.h"
#include "services/account/config_service.h"
#include "services/account/secure_storage_service.h"
#include "services/backend/api_client.h"
#include "virtual_time.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace veltvpn;
using fuzz::require;

namespace {

struct Delivery {
    QByteArray contentType;
    int status;
};

const Delivery deliveries[] = {
    {"application/json", 200}, {"text/plain; charset=utf-8", 200}, {"application/problem+json", 200},
    {"", 200},                 {"application/json", 500},           {"application/json", 401},
};

struct Outcome {
    std::optional<ConfigResult> result;
    std::exception_ptr error;
    bool done = false;
};

QCoro::Task<> fetch(ConfigService& service, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->result = co_await service.fetchConfig(QStringLiteral("tok"));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// The scripted backend and the fake keychain answer at once, so the fetch is over when this returns.
std::shared_ptr<Outcome> fetchNow(ConfigService& service) {
    auto outcome = std::make_shared<Outcome>();
    fetch(service, outcome);
    require(outcome->done, "a fetch over a scripted backend ends at once");
    return outcome;
}

bool isUserText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const UserError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // The fuzzer's own output stays readable.
    QLoggingCategory::setFilterRules(QStringLiteral("veltvpn.*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Delivery& delivery = deliveries[data[0] % std::size(deliveries)];
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));

    test::ScriptedHttp http;
    bool reachable = true;
    http.answer = [&](const HttpRequest&) {
        if (!reachable) throw test::ScriptedHttp::failure(HttpErrorKind::connectionError);
        // Decoded the way the real transport decodes a body.
        HttpResponse response;
        response.status = delivery.status;
        response.headers = {{"Content-Type", delivery.contentType}};
        try {
            response.body = decodeHttpBody(delivery.contentType, bytes);
        } catch (const HttpError&) {
            if (statusAccepted(StatusRule::success, delivery.status)) throw;
            response.body = QString::fromUtf8(bytes);
        }
        return response;
    };
    test::VirtualTime time;
    auto keychain = std::make_shared<test::FakeKeychain>();
    SecureStorageService storage(keychain);
    ApiClient api(http.factory(), std::make_shared<test::FakePreferences>(), time, time,
                  DeviceFacts{[] { return QStringLiteral("1"); }, [] { return QStringLiteral("h"); }},
                  ApiClientSettings{QStringLiteral("https://one.test"), QStringLiteral("https://two.test"), {}});
    ConfigService service(api, storage, time, QStringLiteral("wlLeDSQwKnT93CRkUwpRYn2vkA1+853ZrOT0Vb2GXis="));

    const auto fresh = fetchNow(service);
    if (fresh->error) {
        require(isUserText(fresh->error), "a failed fetch fails with a user text",
                std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        return 0;
    }
    reachable = false;
    const auto cached = fetchNow(service);
    require(!cached->error, "a profile once answered is answered from the cache");
    require(cached->result->config == fresh->result->config, "the cached configuration is the fetched one");
    require(cached->result->subscription == fresh->result->subscription, "the cached subscription reads back equal",
            fresh->result->subscription.toJson().dump());
    // An empty list keeps no entry, so the cache has none to give.
    if (!fresh->result->locations.isEmpty()) {
        require(cached->result->locations == fresh->result->locations, "the cached locations are the fetched ones");
    }
    return 0;
}
