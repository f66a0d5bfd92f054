/*
 * Pins down how Subscription::fromJson, toJson, isExpired and daysLeft behave in a fixed zone 5:30
 * east of UTC. In that zone local and UTC readings of one instant differ, so a wrong choice
 * between them shows. An expiry arrives as a number (seconds or milliseconds) or as an ISO 8601
 * text under one of three names, and becomes a Moment flagged as UTC or local. toJson writes it
 * back as ISO text with an offset, and every written form must read back equal. Checks that depend
 * on the clock take their time from test::VirtualTime.
 */
#include "models/subscription.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <ctime>

using veltvpn::Moment;
using veltvpn::Subscription;

namespace test = veltvpn::test;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// A zone 5:30 east of UTC without daylight saving, so local and UTC readings of a moment differ.
const bool zoneSet = [] {
    // POSIX TZ syntax gives the offset west of UTC, so "-05:30" means 5:30 east. tzset makes the C
    // library reread TZ before any test runs.
    qputenv("TZ", "IST-05:30");
    tzset();
    return true;
}();

Moment localAtMillis(qint64 ms) {
    // A local (non-UTC) Moment at the given milliseconds since the epoch, held as microseconds:
    // 1700000000000 ms becomes 1700000000000000 µs.
    return Moment{std::chrono::sys_time<veltvpn::Microseconds>(veltvpn::Microseconds(ms * 1000)), false};
}

}  // namespace

namespace veltvpn::models {
// Readable failures.
void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.toIsoText().toStdString(); }
// Failures show the subscription as the JSON that toJson writes.
void PrintTo(const Subscription& subscription, std::ostream* out) { *out << subscription.toJson().dump(); }
}  // namespace veltvpn::models

namespace {

// Any SubscriptionFormatError from fromJson reaches the caller, which the throwing cases rely on.
Subscription parse(const char* text) { return Subscription::fromJson(Json::parse(text)); }

}  // namespace

// Guards the other tests: if Qt did not take up TZ, the local-time expectations below would fail
// for a reason unrelated to Subscription.
TEST(SubscriptionTest, TheZoneOfTheTestIsInEffect) {
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime).offsetFromUtc(), 5 * 3600 + 30 * 60);
}

TEST(SubscriptionTest, StatusActiveAndAnExpiryInSecondsUnderAnotherName) {
    const auto s = parse(R"({"status": "active", "expire": 1700000000})");
    EXPECT_TRUE(s.active);
    ASSERT_TRUE(s.expiresAt);
    EXPECT_EQ(*s.expiresAt, localAtMillis(1700000000000));
    // A numeric expiry is carried in local time, not UTC.
    EXPECT_EQ(s.expiresAt->toDateTime().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(s.plan, QString());
    EXPECT_EQ(s.usedTraffic, std::nullopt);
}

TEST(SubscriptionTest, ActiveOnlyForTheBooleanTrueOrTheStatusText) {
    // Only the boolean true or the exact lower-case text "active" count. A status of "active" wins
    // even over "active": false, while strings or numbers under "active" do not count.
    const std::pair<const char*, bool> cases[] = {
        {R"({"active": true})", true},
        {R"({"active": "true"})", false},
        {R"({"active": 1})", false},
        {R"({"status": "active"})", true},
        {R"({"status": "Active"})", false},
        {R"({"active": false, "status": "active"})", true},
        {R"({"active": null, "status": "expired"})", false},
        {R"({})", false},
    };
    for (const auto& [text, active] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse(text).active, active);
    }
}

// A number up to 2 000 000 000 is seconds and is multiplied by 1000; above that it is already
// milliseconds. So 1700000000 and 1700000000000 land on one instant, while 2000000001 is read as
// 2000000001 ms, about 23 days after the epoch. The negative numbers here are read as seconds,
// even far below minus two billion.
TEST(SubscriptionTest, ExpiryNumbersAreSecondsUpToTwoBillionAndMillisecondsAbove) {
    EXPECT_EQ(parse(R"({"expires_at": 1700000000})").expiresAt, parse(R"({"expires_at": 1700000000000})").expiresAt);
    EXPECT_EQ(parse(R"({"expires_at": 2000000000})").expiresAt, localAtMillis(2000000000000));
    EXPECT_EQ(parse(R"({"expires_at": 2000000001})").expiresAt, localAtMillis(2000000001));
    EXPECT_EQ(parse(R"({"expires_at": -86400})").expiresAt, localAtMillis(-86400000));
    // Up to 100 000 000 days either side of the epoch.
    EXPECT_EQ(parse(R"({"expires_at": 8640000000000000})").expiresAt, localAtMillis(8640000000000000));
    EXPECT_EQ(parse(R"({"expires_at": -8640000000000})").expiresAt, localAtMillis(-8640000000000000));
    // One past either limit of ±8 640 000 000 000 000 ms, and a value beyond the signed 64-bit
    // range, throw rather than clamp.
    for (const char* text : {R"({"expires_at": 8640000000000001})", R"({"expires_at": -8640000000001})",
                             R"({"expires_at": 18446744073709551615})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse(text), veltvpn::SubscriptionFormatError);
    }
}

TEST(SubscriptionTest, TheFirstPresentNonNullExpiryMemberWins) {
    EXPECT_EQ(parse(R"({"expires_at": null, "expiry": 1700000000})").expiresAt, localAtMillis(1700000000000));
    // The lookup order is expires_at, then expire, then expiry; a null value is skipped as if
    // absent.
    EXPECT_EQ(parse(R"({"expiry": 1, "expire": 2, "expires_at": 3})").expiresAt, localAtMillis(3000));
    EXPECT_EQ(parse(R"({"expiry": 1, "expire": 2})").expiresAt, localAtMillis(2000));

    test::VirtualTime time;
    const auto none = parse(R"({"active": true})");
    EXPECT_EQ(none.expiresAt, std::nullopt);
    // With no expiry the subscription is never expired and has no count of days.
    EXPECT_FALSE(none.isExpired(time));
    EXPECT_EQ(none.daysLeft(time), std::nullopt);
}

TEST(SubscriptionTest, ExpiryTextsAreIso8601) {
    struct Case {
        const char* text;
        std::optional<const char*> written;  // what toJson writes, nothing when unparsable
    };
    // A "Z" input is written back in UTC; a numeric offset or none is written at the local +05:30.
    // For example, 10:00 at +03:00 is 07:00Z, written as 12:30+05:30, and 10:00 at -01:30 is
    // 11:30Z, written as 17:00+05:30. Fractions keep at most six digits, cut rather than rounded.
    // Impossible dates, hour 24, offset 24:00, free text and bare digits give no expiry rather
    // than an error.
    const Case cases[] = {
        {"2026-03-07T10:00:00Z", "2026-03-07T10:00:00.000Z"},
        {"2026-03-07T10:00:00.5+03:00", "2026-03-07T12:30:00.500+05:30"},
        {"2026-03-07 10:00:00,123456-0130", "2026-03-07T17:00:00.123456+05:30"},
        {"2026-03-07T10:00:00.1234567z", "2026-03-07T10:00:00.123456Z"},
        {"2026-03-07T10:00", "2026-03-07T10:00:00.000+05:30"},
        {"20260307T100000", "2026-03-07T10:00:00.000+05:30"},
        {"2026-03-07", "2026-03-07T00:00:00.000+05:30"},
        {"+012345-01-02T03:04:05Z", "+012345-01-02T03:04:05.000Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"},
        {"2026-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-03-07T24:00:00Z", std::nullopt},
        {"2026-03-07T10:00:00+24:00", std::nullopt},
        {"next tuesday", std::nullopt},
        {"", std::nullopt},
        {"1700000000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each text goes in as a JSON string under expires_at, the path a backend text takes.
        Json object{{"expires_at", c.text}};
        const auto s = Subscription::fromJson(object);
        if (!c.written) {
            EXPECT_EQ(s.expiresAt, std::nullopt);
            continue;
        }
        ASSERT_TRUE(s.expiresAt);
        EXPECT_EQ(s.toJson()["expires_at"].get<std::string>(), *c.written);
    }
    // "Z" gives that instant, carried in UTC; a numeric offset gives that instant, carried in local time.
    const auto zoned = parse(R"({"expires_at": "2026-03-07T10:00:00Z"})").expiresAt;
    EXPECT_TRUE(zoned->utc);
    EXPECT_EQ(zoned->toDateTime(), QDateTime::fromString(QStringLiteral("2026-03-07T10:00:00Z"), Qt::ISODate));
    EXPECT_EQ(zoned->toDateTime().timeSpec(), Qt::UTC);
    const auto offset = parse(R"({"expires_at": "2026-03-07T10:00:00+03:00"})").expiresAt;
    EXPECT_FALSE(offset->utc);
    EXPECT_EQ(offset->toDateTime(), QDateTime::fromString(QStringLiteral("2026-03-07T07:00:00Z"), Qt::ISODate));
    // Without one it is local wall-clock time.
    const auto local = parse(R"({"expires_at": "2026-03-07T10:00:00"})").expiresAt;
    EXPECT_FALSE(local->utc);
    EXPECT_EQ(local->toDateTime(), QDateTime::fromString(QStringLiteral("2026-03-07T04:30:00Z"), Qt::ISODate));
    // Values of other JSON types are taken as text, which does not parse.
    EXPECT_EQ(parse(R"({"expires_at": 1700000000.0})").expiresAt, std::nullopt);
    EXPECT_EQ(parse(R"({"expires_at": true})").expiresAt, std::nullopt);
}

TEST(SubscriptionTest, PlanFallsBackToTariffAndIsAlwaysText) {
    EXPECT_EQ(parse(R"({"tariff": "Pro"})").plan, QStringLiteral("Pro"));
    // A null plan falls back to tariff, just as a missing one does.
    EXPECT_EQ(parse(R"({"plan": null, "tariff": "Pro"})").plan, QStringLiteral("Pro"));
    EXPECT_EQ(parse(R"({"plan": "Базовый", "tariff": "Pro"})").plan, QStringLiteral("Базовый"));
    // Numbers and booleans become their JSON spelling.
    EXPECT_EQ(parse(R"({"plan": 30})").plan, QStringLiteral("30"));
    EXPECT_EQ(parse(R"({"plan": false})").plan, QStringLiteral("false"));
}

// Traffic values must be JSON integers within signed 64 bits: -1 passes, but 1.0, a numeric
// string, an array and 2^64-1 all throw.
TEST(SubscriptionTest, TrafficFiguresMustBeWholeNumbers) {
    const auto s = parse(R"({"used_traffic": 1073741824, "total_traffic": null})");
    EXPECT_EQ(s.usedTraffic, 1073741824);
    EXPECT_EQ(s.totalTraffic, std::nullopt);
    EXPECT_EQ(parse(R"({"total_traffic": -1})").totalTraffic, -1);
    for (const char* text : {R"({"used_traffic": 1.5})", R"({"used_traffic": 1.0})", R"({"total_traffic": "100"})",
                             R"({"total_traffic": [1]})", R"({"used_traffic": 18446744073709551615})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse(text), veltvpn::SubscriptionFormatError);
    }
}

TEST(SubscriptionTest, WritesTheMembersInOrder) {
    const auto s = parse(R"({"total_traffic": 100, "status": "active", "expire": 1700000000, "tariff": "Pro"})");
    // ordered_json keeps insertion order, so the dump fixes the order in which toJson writes
    // members, with absent values written as null. Expire 1700000000 s is 2023-11-14T22:13:20Z,
    // which at +05:30 reads 03:43:20 the next day.
    EXPECT_EQ(s.toJson().dump(),
              R"({"active":true,"expires_at":"2023-11-15T03:43:20.000+05:30","plan":"Pro","used_traffic":null,"total_traffic":100})");
    // placeholder() is active, with no expiry, an empty plan and no traffic figures.
    EXPECT_EQ(Subscription::placeholder().toJson().dump(),
              R"({"active":true,"expires_at":null,"plan":"","used_traffic":null,"total_traffic":null})");
}

TEST(SubscriptionTest, WhatIsWrittenReadsBackEqual) {
    const char* sources[] = {
        R"({"active": true, "expires_at": 1700000000, "plan": "Pro", "used_traffic": 5, "total_traffic": 10})",
        R"({"status": "active", "expire": 1700000000123})",
        R"({"active": false, "expiry": "2026-03-07T10:00:00.123456+03:00", "tariff": 7})",
        R"({"expires_at": "2026-03-07T10:00:00.000001"})",
        R"({"expires_at": -62167219200})",
        R"({"expires_at": "-000001-12-31T23:59:59Z"})",
        R"({"expires_at": 8640000000000000})",
        R"({})",
    };
    // Parses each source, writes it, parses the dump again and requires equality. The sources
    // cover microsecond fractions, years before year zero and the outer limit.
    for (const char* text : sources) {
        SCOPED_TRACE(text);
        const auto original = parse(text);
        const auto json = original.toJson();
        EXPECT_EQ(Subscription::fromJson(Json::parse(json.dump())), original) << json.dump();
    }
}

// Central European time, whose clocks go back from 03:00 to 02:00 on 2026-10-25.
class ZoneWithDaylightSaving : public testing::Test {
protected:
    // A POSIX rule: one hour east, with summer time from the last Sunday of March to the last
    // Sunday of October, ending at 03:00.
    void SetUp() override { setZone("CET-1CEST,M3.5.0,M10.5.0/3"); }
    // Restores the file's zone, so tests after this fixture see +05:30 again.
    void TearDown() override { setZone("IST-05:30"); }
    static void setZone(const char* zone) {
        qputenv("TZ", zone);
        tzset();
    }
};

TEST_F(ZoneWithDaylightSaving, LocalExpiriesInTheRepeatedHourReadBackExactly) {
    const qint64 firstHalfPastTwo = 1792888200000;  // 2026-10-25T00:30:00Z, 02:30 summer time
    const qint64 secondHalfPastTwo = firstHalfPastTwo + 3600 * 1000;  // 01:30Z, 02:30 winter time
    struct Case {
        qint64 ms;
        const char* written;
    };
    const Case cases[] = {{firstHalfPastTwo, "2026-10-25T02:30:00.000+02:00"},
                          {secondHalfPastTwo, "2026-10-25T02:30:00.000+01:00"},
                          {firstHalfPastTwo - 3600 * 1000, "2026-10-25T01:30:00.000+02:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        Subscription s;
        s.active = true;
        s.expiresAt = localAtMillis(c.ms);
        const Json written = s.toJson();
        // Each instant is written with the offset in force at that moment. The two 02:30 readings
        // therefore differ only by +02:00 and +01:00 and still read back to distinct instants.
        EXPECT_EQ(written["expires_at"], c.written);
        EXPECT_EQ(Subscription::fromJson(Json::parse(written.dump())), s);
    }
    // A wall-clock reading without an offset is the earlier of the two.
    EXPECT_EQ(parse(R"({"expires_at": "2026-10-25T02:30:00"})").expiresAt, localAtMillis(firstHalfPastTwo));
    // 03:30 occurs once, in winter time, which is 02:30Z, one hour after the second 02:30.
    EXPECT_EQ(parse(R"({"expires_at": "2026-10-25T03:30:00"})").expiresAt, localAtMillis(secondHalfPastTwo + 3600 * 1000));
}

TEST(SubscriptionTest, ExpiryAndDaysLeftFollowTheClock) {
    test::VirtualTime time;  // 2026-01-01T00:00:00Z
    const qint64 now = time.now().toMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    struct Case {
        qint64 offset;
        bool expired;
        qint64 daysLeft;
    };
    // Expired means the expiry lies strictly before now: offset 0 is not expired, but -1 ms is.
    // daysLeft counts whole 24-hour days, truncated toward zero: 36 h gives 1, -36 h gives -1, and
    // 48 h minus 1 ms still gives 1.
    const Case cases[] = {
        {36 * hour, false, 1}, {12 * hour, false, 0}, {-12 * hour, true, 0},  {-36 * hour, true, -1},
        {0, false, 0},         {1, false, 0},         {-1, true, 0},         {48 * hour - 1, false, 1},
        {48 * hour, false, 2}, {-48 * hour, true, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        Subscription s;
        s.active = true;
        s.expiresAt = localAtMillis(now + c.offset);
        EXPECT_EQ(s.isExpired(time), c.expired);
        EXPECT_EQ(s.daysLeft(time), c.daysLeft);
    }
    // A UTC expiry is the same instant.
    const auto zoned = parse(R"({"expires_at": "2026-01-02T12:00:00Z"})");
    // The expiry is 36 h after the virtual now, so one whole day is left.
    EXPECT_EQ(zoned.daysLeft(time), 1);
    // Afterwards the expiry is 1 ms past: expired, and the truncated count is 0.
    time.advance(std::chrono::milliseconds(36 * hour + 1));
    EXPECT_TRUE(zoned.isExpired(time));
    EXPECT_EQ(zoned.daysLeft(time), 0);
}
