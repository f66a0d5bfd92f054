// The readers of backend answers over any bytes: HTTP body decoding, the subscription and location
// readers, dates. Properties: nothing but the documented errors escapes; the parser accepts exactly what
// nlohmann's accepts once NUL bytes and deep nesting are out, building the same document; a subscription
// written by toJson reads back equal; an ISO date written back reads back equal.
#include "base/json_text.h"
#include "fuzz_checks.h"
#include "models/server_location.h"
#include "models/subscription.h"
#include "services/backend/http_transport.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace veltvpn;
using fuzz::require;
using Json = nlohmann::ordered_json;

namespace {

std::string loose(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// parseJsonText is nlohmann's parser less NUL bytes and deep nesting.
void checkParser(const std::string& text) {
    const std::optional<Json> ours = tryParseJsonText(text);
    const bool refusedUpFront = text.find('\0') != std::string::npos || positionDeeperThan(text, maxJsonDepth);
    if (refusedUpFront) {
        require(!ours, "NUL or deep text refused", text);
        return;
    }
    const Json theirs = Json::parse(text, nullptr, false);
    require(ours.has_value() == !theirs.is_discarded(), "accepts what nlohmann accepts", text);
    if (ours) require(loose(*ours) == loose(theirs), "same document as nlohmann", text);
}

void checkSubscription(const Json& object) {
    Subscription subscription;
    try {
        subscription = Subscription::fromJson(object);
    } catch (const SubscriptionFormatError&) {
        return;
    }
    const Json written = subscription.toJson();
    const Subscription again = Subscription::fromJson(parseJsonText(written.dump()));
    require(again == subscription, "subscription reads back equal", loose(object) + "\n" + written.dump());
}

void checkLocations(const Json& value) {
    for (const ServerLocation& location : ServerLocation::listFromJson(value)) {
        require(!location.flag.isNull(), "a location has a flag");
    }
}

void checkDate(const QString& text) {
    const std::optional<Moment> moment = parseIsoMoment(text);
    if (!moment) return;
    const std::optional<Moment> again = parseIsoMoment(moment->toIsoText());
    require(again && *again == *moment, "a date written back reads back equal",
            text.toStdString() + " -> " + moment->toIsoText().toStdString());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A zone with summer time, where a local reading can repeat.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // The fuzzer's own output stays readable.
    QLoggingCategory::setFilterRules(QStringLiteral("veltvpn.*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkParser(text);
    checkDate(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));

    HttpBody body;
    try {
        body = decodeHttpBody("application/json", QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    } catch (const HttpError& e) {
        require(e.kind() == HttpErrorKind::malformedBody, "only a malformed body fails to decode", text);
        return 0;
    }
    const std::optional<Json> object = jsonObjectOf(body);
    if (!object) return 0;
    checkSubscription(*object);
    if (const auto member = object->find("subscription"); member != object->end()) checkSubscription(*member);
    checkLocations(object->value("locations", Json()));
    for (const auto& item : object->items()) {
        jsonValueText(item.value());
        if (item.value().is_number()) {
            try {
                truncatedWholeNumber(item.value());
            } catch (const std::range_error&) {
            }
        }
    }
    return 0;
}
