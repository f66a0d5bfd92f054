/*
 * Reads a subscription from the server's JSON and writes it back, handling dates by hand. An
 * expiry may arrive as epoch seconds, epoch milliseconds or ISO 8601 text and becomes a Moment:
 * microseconds since the epoch plus whether it is carried in UTC or in local time. Civil dates are
 * converted through 400-year eras, and local wall-clock times through the zone offsets that
 * QDateTime reports, so toIsoText writes an explicit offset that parseIsoMoment reads back.
 * Malformed numbers throw SubscriptionFormatError, while expiry text that does not parse just
 * gives no expiry. isExpired and daysLeft compare the expiry with a clock's current time.
 */
#include "models/subscription.h"

#include "models/server_location.h"

#include <QRegularExpression>

#include <limits>

namespace veltvpn {

namespace {

using std::chrono::milliseconds;

// An epoch number of 1700000000 is read as seconds and 1700000000000 as milliseconds; every
// negative number falls at or below the limit and is read as seconds.
constexpr qint64 secondsOrMillisecondsLimit = 2000000000;  // at or below: seconds
// 100,000,000 days, i.e. 8,640,000,000,000,000 ms; times 1000 this gives 8.64e18 microseconds,
// which still fits in qint64.
constexpr qint64 maxEpochMilliseconds = 100000000LL * 24 * 60 * 60 * 1000;
constexpr qint64 secondsPerDay = 24 * 60 * 60;
constexpr qint64 microsPerDay = secondsPerDay * 1000000;

struct CivilDate {
    qint64 year;
    int month;  // 1..12
    int day;    // 1..31
};

// Rounds towards negative infinity, where C++ division truncates towards zero: -1 / 86400 is 0,
// but floorDiv(-1, 86400) is -1, so one second before the epoch falls on 1969-12-31.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date (with a year 0), and back.
qint64 daysFromCivil(CivilDate date) {
    // Years are counted from March, so a leap day is the last day of its year; January and
    // February count as part of the previous year.
    const qint64 y = date.year - (date.month <= 2);
    const qint64 era = floorDiv(y, 400);
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Traced for 1970-01-01: y 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 ×
    // 146097 + 135080 gives 719468, so the subtraction yields day 0.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of daysFromCivil: day 0 gives 1970-01-01, and day -1 gives 1969-12-31 because the
// era is found with floorDiv.
CivilDate civilFromDays(qint64 days) {
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the March-based year before, so one year is added back to them.
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

bool isLeapYear(qint64 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(qint64 year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12, since it indexes the table directly.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Seconds east of UTC of the local time zone at that instant.
qint64 localOffsetSeconds(qint64 epochSeconds) {
    // Seconds east of UTC, e.g. 3600 for a zone one hour ahead; daylight saving is whatever
    // QDateTime reports for that instant.
    return QDateTime::fromMSecsSinceEpoch(epochSeconds * 1000, Qt::LocalTime).offsetFromUtc();
}

// The instant whose local wall-clock reading is the given one; in a repeated hour, the earlier one.
qint64 localToEpochSeconds(qint64 wallSeconds) {
    // The zone's offsets a day either side; changes of offset are months apart.
    std::optional<qint64> earliest;
    // A candidate is kept only when reading it back in local time gives the same wall clock. In a
    // repeated hour both probes succeed, e.g. 02:30 when clocks go from +02:00 to +01:00 gives
    // 00:30 and 01:30 UTC, and the earlier one wins.
    for (const qint64 probe : {wallSeconds - secondsPerDay, wallSeconds + secondsPerDay}) {
        const qint64 candidate = wallSeconds - localOffsetSeconds(probe);
        if (candidate + localOffsetSeconds(candidate) != wallSeconds) continue;
        if (!earliest || candidate < *earliest) earliest = candidate;
    }
    if (earliest) return *earliest;
    // A reading the clocks skipped: taken with the offset in force just after the change.
    const qint64 first = wallSeconds - localOffsetSeconds(wallSeconds);
    return wallSeconds - localOffsetSeconds(first);
}

// "+hh:mm" or "-hh:mm".
QString offsetText(qint64 offsetSeconds) {
    // Seconds below a whole minute are dropped; -19800 gives 330 minutes and the text "-05:30".
    const qint64 minutes = qAbs(offsetSeconds) / 60;
    return QString(offsetSeconds < 0 ? u'-' : u'+') + QStringLiteral("%1:%2")
                                                          .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                                          .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

Moment momentFromMicros(qint64 micros, bool utc) {
    return Moment{std::chrono::sys_time<Microseconds>(Microseconds(micros)), utc};
}

// Only integers: floats give nothing, and an unsigned value above qint64's maximum gives nothing
// rather than wrapping.
std::optional<qint64> wholeNumber(const nlohmann::ordered_json& value) {
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(unsignedValue);
    }
    if (value.is_number_integer()) return value.get<qint64>();
    return std::nullopt;
}

// The first of the names that is present and not null.
const nlohmann::ordered_json* firstPresent(const nlohmann::ordered_json& object,
                                           std::initializer_list<const char*> names) {
    for (const char* name : names) {
        auto it = object.find(name);
        // Null counts as absent, so {"expires_at": null, "expire": 5} takes "expire".
        if (it != object.end() && !it->is_null()) return &*it;
    }
    return nullptr;
}

std::optional<Moment> readExpiry(const nlohmann::ordered_json& object) {
    const auto* value = firstPresent(object, {"expires_at", "expire", "expiry"});
    if (!value) return std::nullopt;
    // An unsigned number too large for qint64 throws here. Any non-integer value, a float
    // included, goes through the text parser, and text that does not parse gives no expiry without
    // an error.
    if (value->is_number_unsigned() || value->is_number_integer()) {
        const auto number = wholeNumber(*value);
        if (!number) throw SubscriptionFormatError(QStringLiteral("Subscription expiry is out of range"));
        return momentFromEpochNumber(*number);
    }
    return parseIsoMoment(jsonValueText(*value));
}

std::optional<qint64> readTraffic(const nlohmann::ordered_json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (auto number = wholeNumber(*it)) return number;
    // Present but not a whole number (the string "5", or 5.5) throws rather than being ignored.
    throw SubscriptionFormatError(QStringLiteral("Subscription member \"%1\" is not a whole number")
                                      .arg(QString::fromLatin1(name)));
}

nlohmann::ordered_json optionalNumber(const std::optional<qint64>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

QDateTime Moment::toDateTime() const {
    // floor rather than truncation: -1 µs becomes -1 ms, matching the instant's place on the
    // timeline.
    const qint64 ms = std::chrono::floor<milliseconds>(instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, utc ? Qt::UTC : Qt::LocalTime);
}

QString Moment::toIsoText() const {
    const qint64 micros = instant.time_since_epoch().count();
    // floorDiv keeps the fraction within 0..999999 even before the epoch: -1 µs gives second -1
    // and fraction 999999.
    qint64 wallSeconds = floorDiv(micros, 1000000);
    const qint64 fraction = micros - wallSeconds * 1000000;
    // A local Moment is written in the zone's wall clock at that instant: micros 0 in a zone at
    // +01:00 gives 1970-01-01T01:00:00.000+01:00.
    const qint64 offset = utc ? 0 : localOffsetSeconds(wallSeconds);
    wallSeconds += offset;
    const qint64 days = floorDiv(wallSeconds, secondsPerDay);
    const qint64 secondOfDay = wallSeconds - days * secondsPerDay;
    const CivilDate date = civilFromDays(days);

    // Years outside 0..9999 get a sign and six digits, e.g. 12345 becomes +012345, the form
    // parseIsoMoment accepts.
    QString year = date.year >= 0 && date.year <= 9999
                       ? QStringLiteral("%1").arg(date.year, 4, 10, QLatin1Char('0'))
                       : QString(date.year < 0 ? u'-' : u'+') + QStringLiteral("%1").arg(qAbs(date.year), 6, 10, QLatin1Char('0'));
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.")
                       .arg(year)
                       .arg(date.month, 2, 10, QLatin1Char('0'))
                       .arg(date.day, 2, 10, QLatin1Char('0'))
                       .arg(secondOfDay / 3600, 2, 10, QLatin1Char('0'))
                       .arg(secondOfDay / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(secondOfDay % 60, 2, 10, QLatin1Char('0'));
    // Three digits when the fraction is whole milliseconds (2000 µs gives .002), six otherwise
    // (1500 µs gives .001500).
    if (fraction % 1000 == 0)
        text += QStringLiteral("%1").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
    else
        text += QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
    // The offset makes the instant exact, in the repeated hour of a change of clocks too.
    text += utc ? QStringLiteral("Z") : offsetText(offset);
    return text;
}

Moment momentFromEpochNumber(qint64 number) {
    const bool asSeconds = number <= secondsOrMillisecondsLimit;
    // Each unit has its own bound: 8,640,000,000,000 for seconds and 8,640,000,000,000,000 for
    // milliseconds, in either direction; beyond it the number throws. The result is always a local
    // Moment.
    const qint64 limit = asSeconds ? maxEpochMilliseconds / 1000 : maxEpochMilliseconds;
    if (number > limit || number < -limit)
        throw SubscriptionFormatError(QStringLiteral("Subscription expiry %1 is out of range").arg(number));
    return momentFromMicros(asSeconds ? number * 1000000 : number * 1000, false);
}

std::optional<Moment> parseIsoMoment(const QString& text) {
    // Date, optional time with an optional fraction, optional zone; separators optional as ISO 8601 allows.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]\d{6}|\d{4})-?(\d\d)-?(\d\d))"
        R"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"( ?(?:([zZ])|([+-])(\d\d)(?::?(\d\d))?)?)?$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    // Groups that did not match capture empty text, which converts to 0, so a missing time reads
    // as 00:00:00.
    auto number = [&match](int group) { return match.captured(group).toLongLong(); };

    const CivilDate date{number(1), static_cast<int>(number(2)), static_cast<int>(number(3))};
    const qint64 hour = number(4), minute = number(5), second = number(6);
    // Checked against the real month length, so 2023-02-29 is refused and 2024-02-29 accepted.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > daysInMonth(date.year, date.month))
        return std::nullopt;
    // 24:00 and a leap second 60 are refused.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // Up to six digits, padded on the right: ".5" gives 500000 µs, and ".1234567" is cut to
    // 123456.
    const qint64 fraction = match.captured(7).left(6).leftJustified(6, u'0').toLongLong();

    qint64 seconds = daysFromCivil(date) * secondsPerDay + hour * 3600 + minute * 60 + second;
    // "Z" is an instant carried in UTC; a numeric offset an instant carried in local time; neither, a
    // local wall-clock reading.
    const bool utc = match.hasCaptured(8);
    if (match.hasCaptured(9)) {
        const qint64 offsetHours = number(10), offsetMinutes = number(11);
        if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
        const qint64 offset = offsetHours * 3600 + offsetMinutes * 60;
        // The offset is subtracted to reach UTC: 12:00+02:00 becomes 10:00 UTC and 12:00-02:00
        // becomes 14:00 UTC; the Moment stays local.
        seconds -= match.captured(9) == u"-" ? -offset : offset;
    } else if (!utc) {
        seconds = localToEpochSeconds(seconds);
    }
    // The same bound as for epoch numbers, so the microsecond count cannot overflow; the fraction
    // adds at most one more second.
    if (seconds > maxEpochMilliseconds / 1000 || seconds < -maxEpochMilliseconds / 1000) return std::nullopt;
    return momentFromMicros(seconds * 1000000 + fraction, utc);
}

Subscription Subscription::fromJson(const nlohmann::ordered_json& object) {
    Subscription subscription;
    auto active = object.find("active");
    auto status = object.find("status");
    // "active" true, or else "status" "active".
    subscription.active = (active != object.end() && active->is_boolean() && active->get<bool>()) ||
                          (status != object.end() && status->is_string() && status->get<std::string>() == "active");
    // The first expiry member present.
    subscription.expiresAt = readExpiry(object);
    // The first plan member present, as text.
    if (const auto* plan = firstPresent(object, {"plan", "tariff"})) subscription.plan = jsonValueText(*plan);
    // Traffic figures: whole numbers or nothing.
    subscription.usedTraffic = readTraffic(object, "used_traffic");
    subscription.totalTraffic = readTraffic(object, "total_traffic");
    return subscription;
}

// Active, with no expiry, plan or traffic figures, so it is never expired and has no days left.
Subscription Subscription::placeholder() {
    Subscription subscription;
    subscription.active = true;
    return subscription;
}

// Writes under the first name each member is read from, the expiry as toIsoText text and missing
// figures as null, which fromJson treats as absent, so the object reads back into the same
// subscription.
nlohmann::ordered_json Subscription::toJson() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["active"] = active;
    object["expires_at"] = expiresAt ? nlohmann::ordered_json(expiresAt->toIsoText().toStdString())
                                     : nlohmann::ordered_json(nullptr);
    object["plan"] = plan.toStdString();
    object["used_traffic"] = optionalNumber(usedTraffic);
    object["total_traffic"] = optionalNumber(totalTraffic);
    return object;
}

bool Subscription::isExpired(const Clock& clock) const {
    if (!expiresAt) return false;
    // Compared in microseconds, with the clock's milliseconds scaled up; an expiry equal to now is
    // not yet expired, and none never expires.
    return expiresAt->instant.time_since_epoch().count() < clock.now().toMSecsSinceEpoch() * 1000;
}

std::optional<qint64> Subscription::daysLeft(const Clock& clock) const {
    if (!expiresAt) return std::nullopt;
    const qint64 left = expiresAt->instant.time_since_epoch().count() - clock.now().toMSecsSinceEpoch() * 1000;
    // Division truncates towards zero: 36 hours left gives 1, 12 hours past gives 0, 36 hours past
    // gives -1.
    return left / microsPerDay;
}

}  // namespace veltvpn
