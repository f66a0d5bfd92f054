/*
 * Checks how ServerLocation::fromJson and listFromJson read backend JSON. Missing or null members
 * fall back to defaults, and scalars of any JSON type become text. A list keeps only its object
 * entries, in their order.
 */
#include "models/server_location.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using Json = nlohmann::ordered_json;

TEST(ServerLocationTest, MissingOrNullMembersTakeTheirDefaults) {
    const auto location = ServerLocation::fromJson(Json::parse(R"({"tag": "de-1", "city": null, "flag": null})"));
    EXPECT_EQ(location, (ServerLocation{QStringLiteral("de-1"), QString(), QString(), QStringLiteral("🌐")}));
    // The same globe spelled by code point, so the check does not depend on how the source file is
    // encoded.
    EXPECT_EQ(location.flag, QString::fromUcs4(U"\U0001F310"));
}

TEST(ServerLocationTest, EveryMemberIsTakenAsText) {
    const auto location = ServerLocation::fromJson(
        Json::parse(R"j({"tag": 7, "country": "Германия (Франкфурт)", "city": 1.5, "flag": "🇩🇪"})j"));
    EXPECT_EQ(location.tag, QStringLiteral("7"));
    EXPECT_EQ(location.country, QStringLiteral("Германия (Франкфурт)"));
    EXPECT_EQ(location.city, QStringLiteral("1.5"));
    EXPECT_EQ(location.flag, QStringLiteral("🇩🇪"));
    // A boolean becomes its JSON spelling.
    EXPECT_EQ(ServerLocation::fromJson(Json::parse(R"({"tag": true})")).tag, QStringLiteral("true"));
}

TEST(ServerLocationTest, ListsKeepObjectsInOrderAndSkipTheRest) {
    const auto list = ServerLocation::listFromJson(
        Json::parse(R"([{"tag": "a"}, 5, null, "b", [], {"tag": "c", "country": "X"}, {}])"));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].tag, QStringLiteral("a"));
    EXPECT_EQ(list[1].country, QStringLiteral("X"));
    // The empty object still yields an entry, equal to a default-constructed location.
    EXPECT_EQ(list[2], ServerLocation{});

    // Anything but an array gives an empty list, even a string whose text is "[]".
    for (const char* text : {R"({"tag": "a"})", "null", R"("[]")", "3"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(ServerLocation::listFromJson(Json::parse(text)).isEmpty());
    }
}
