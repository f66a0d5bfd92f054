#pragma once

#include "models/user_error.h"
#include "base/clock.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace veltvpn {

using Microseconds = std::chrono::microseconds;

// An instant with microsecond precision and the time base it was given in.
struct Moment {
    std::chrono::sys_time<Microseconds> instant;
    bool utc = false;  // false: local time

    // Millisecond precision, in its own time base (Qt::UTC or Qt::LocalTime).
    QDateTime toDateTime() const;
    // ISO 8601: date "T" time with three fraction digits (six when microseconds are present), then "Z"
    // in UTC or the local offset ("+05:30") in local time, so that parseIsoMoment reads it back exactly.
    QString toIsoText() const;

    bool operator==(const Moment&) const = default;
};

// A subscription document the reader cannot accept.
class SubscriptionFormatError : public UserError {
public:
    using UserError::UserError;
};

// The user's paid access with its expiry.
struct Subscription {
    bool active = false;
    std::optional<Moment> expiresAt;  // none: no end is known
    QString plan;
    std::optional<qint64> usedTraffic;
    std::optional<qint64> totalTraffic;

    // Accepts the member names of every backend version. Throws SubscriptionFormatError on a traffic
    // figure that is not a whole number, or an expiry number beyond the representable moments.
    static Subscription fromJson(const nlohmann::ordered_json& object);
    // What a cached profile without a stored subscription stands for: active, no expiry.
    static Subscription placeholder();

    // Read back by fromJson into equal fields.
    nlohmann::ordered_json toJson() const;

    bool isExpired(const Clock& clock) const;
    // Whole days from now to the expiry, truncated toward zero.
    std::optional<qint64> daysLeft(const Clock& clock) const;

    bool operator==(const Subscription&) const = default;
};

// A backend expiry number: seconds up to 2000000000, milliseconds above; in local time.
// Throws SubscriptionFormatError beyond 100 000 000 days from the epoch.
Moment momentFromEpochNumber(qint64 number);
// ISO 8601 date or date-time. With "Z" it is that instant in UTC, with a numeric offset that instant in
// local time, without either a local wall-clock reading (the earlier instant in a repeated hour).
std::optional<Moment> parseIsoMoment(const QString& text);

}  // namespace veltvpn
