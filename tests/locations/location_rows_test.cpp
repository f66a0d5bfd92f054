// The pure parts of the locations list: the order by country and what the end of a row shows.
#include "screens/locations/location_order.h"
#include "screens/locations/location_tile.h"
#include "theme/palette.h"

#include <gtest/gtest.h>

using namespace veltvpn;

namespace {

// Gives each location the tag t0, t1 and so on in input order, with empty city and flag. This lets
// tests follow an entry after reordering.
QList<ServerLocation> named(const QStringList& countries) {
    QList<ServerLocation> locations;
    for (int i = 0; i < countries.size(); ++i) locations.append({QStringLiteral("t%1").arg(i), countries[i], {}, {}});
    return locations;
}

// Projects back to country texts, so expectations compare the original strings, spaces included.
QStringList countriesOf(const QList<ServerLocation>& locations) {
    QStringList countries;
    for (const ServerLocation& location : locations) countries << location.country;
    return countries;
}

struct OrderCase {
    const char* name;
    QStringList given;
    QStringList expected;
};

}  // namespace

// The grouping key is the country with a trailing parenthesised group removed and the surrounding
// spaces trimmed. Groups appear in the order of their first member, and members keep their given
// order. "Netherlands (Amsterdam) 2" has no trailing group, so its key differs from "Netherlands".
TEST(LocationOrder, CountriesComeTogetherInTheOrderTheyFirstOccur) {
    const OrderCase cases[] = {
        {"cities of one country", {"Germany (Frankfurt)", "Finland", "Germany (Berlin)"},
         {"Germany (Frankfurt)", "Germany (Berlin)", "Finland"}},
        {"plain name joins its cities", {"Germany", "Finland", "Germany (Berlin)", "Finland (Helsinki)"},
         {"Germany", "Germany (Berlin)", "Finland", "Finland (Helsinki)"}},
        {"spaces around the name do not count", {" Latvia ", "Estonia", "Latvia  (Riga) "},
         {" Latvia ", "Latvia  (Riga) ", "Estonia"}},
        {"only a trailing group is cut", {"Netherlands (Amsterdam) 2", "Finland", "Netherlands"},
         {"Netherlands (Amsterdam) 2", "Finland", "Netherlands"}},
        {"within a country the given order stays", {"Japan (Tokyo)", "USA", "Japan (Osaka)", "Japan"},
         {"Japan (Tokyo)", "Japan (Osaka)", "Japan", "USA"}},
        {"empty", {}, {}},
    };
    for (const OrderCase& c : cases) EXPECT_EQ(countriesOf(groupByCountry(named(c.given))), c.expected) << c.name;
}

// The grouping is stable: the order is A (1) as t0, then A (2) as t2, then B as t1.
TEST(LocationOrder, EqualCountriesKeepTheirTags) {
    const QList<ServerLocation> ordered = groupByCountry(named({"A (1)", "B", "A (2)"}));
    EXPECT_EQ(ordered[0].tag, "t0");
    EXPECT_EQ(ordered[1].tag, "t2");
    EXPECT_EQ(ordered[2].tag, "t1");
}

namespace {

// selected, showsLatency and latency are the inputs, where -1 means measured and failed. The other
// fields are the expected trailing part and row opacity.
struct TrailingCase {
    const char* name;
    bool selected;
    bool showsLatency;
    std::optional<int> latency;
    LocationTile::Trailing::Kind kind;
    QString text;
    QColor colour;
    qreal opacity;
};

}  // namespace

// The rules apply in this order. A selected row shows only the teal mark. Otherwise, a row without
// latency shows nothing, an unmeasured row is pending, and -1 shows a dash. Other values show a
// figure, green below 200, yellow from 200 to 399 and orange from 400. Opacity is 0.4 whenever
// latency is -1, even on the chosen row.
TEST(LocationTile, TheEndOfTheRowFollowsTheFirstMatchingRule) {
    using Kind = LocationTile::Trailing::Kind;
    // Expected figure colours, written out here instead of taken from the palette.
    const QColor green(0x35, 0xC7, 0x59), yellow(0xE6, 0xB8, 0x00), orange(0xE6, 0x8A, 0x2E);
    const TrailingCase cases[] = {
        {"chosen location: mark, no figure", true, true, 35, Kind::chosenMark, "", palette::accentTeal, 1.0},
        {"chosen automatic row", true, false, std::nullopt, Kind::chosenMark, "", palette::accentTeal, 1.0},
        {"chosen but failed: mark, dimmed", true, true, -1, Kind::chosenMark, "", palette::accentTeal, 0.4},
        {"automatic row", false, false, std::nullopt, Kind::nothing, "", QColor(), 1.0},
        {"not measured yet", false, true, std::nullopt, Kind::pending, "", QColor(), 1.0},
        {"failed", false, true, -1, Kind::failed, "—", QColor(), 0.4},
        {"0", false, true, 0, Kind::figure, "0 ms", green, 1.0},
        {"199", false, true, 199, Kind::figure, "199 ms", green, 1.0},
        {"200", false, true, 200, Kind::figure, "200 ms", yellow, 1.0},
        {"399", false, true, 399, Kind::figure, "399 ms", yellow, 1.0},
        {"400", false, true, 400, Kind::figure, "400 ms", orange, 1.0},
        {"5000", false, true, 5000, Kind::figure, "5000 ms", orange, 1.0},
    };
    // A fresh tile for each case, so no field carries over from the previous one.
    for (const TrailingCase& c : cases) {
        LocationTile tile;
        tile.selected = c.selected;
        tile.showsLatency = c.showsLatency;
        tile.latency = c.latency;
        const LocationTile::Trailing trailing = tile.trailing();
        EXPECT_EQ(trailing.kind, c.kind) << c.name;
        EXPECT_EQ(trailing.text, c.text) << c.name;
        EXPECT_EQ(trailing.colour, c.colour) << c.name;
        EXPECT_DOUBLE_EQ(tile.opacity(), c.opacity) << c.name;
    }
}
