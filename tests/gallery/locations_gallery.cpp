// The locations screen: loading, no locations, figures still coming, every kind of figure with a chosen
// location, and a long list.
#include "base/detached_task.h"
#include "connection_fixture.h"
#include "gallery.h"
#include "screens/locations/locations_screen.h"

#include <QCoreApplication>

namespace veltvpn::gallery {

namespace {

using namespace std::chrono_literals;

// Builds one entry of the configuration's locations list from its four fields; an empty city is
// passed through unchanged, as the "fi" entry below does.
Json location(const std::string& tag, const std::string& country, const std::string& city, const std::string& flag) {
    return {{"tag", tag}, {"country", country}, {"city", city}, {"flag", flag}};
}

// Five locations over four countries, each node in the configuration.
Json fiveLocations() {
    // Two entries share the German flag with different cities, "fi" has no city and "us" has a
    // long country name, so one list shows each of these layouts.
    return {location("de-fra", "Germany (Frankfurt)", "Frankfurt am Main", "🇩🇪"), location("nl", "Netherlands", "Amsterdam", "🇳🇱"),
            location("de-ber", "Germany (Berlin)", "Berlin", "🇩🇪"), location("fi", "Finland", "", "🇫🇮"),
            location("us", "United States of America (New York City, Manhattan)", "New York City", "🇺🇸")};
}

// Scene fixture: the constructor gives every location a vless outbound with the same tag, answers
// the profile with an active subscription plus these locations, and signs in, so the screen finds
// a node behind each row.
class LocationsScene final : public test::ConnectionTest {
public:
    explicit LocationsScene(const Json& locations) {
        Json config = profileConfig();
        for (const auto& entry : locations)
            config["outbounds"].push_back({{"type", "vless"}, {"tag", entry["tag"]}, {"server", "192.0.2.1"}, {"server_port", 443}});
        answerProfile(config, {{"active", true}}, locations);
        signIn();
    }
    // Overridden only so the fixture can be built directly as a scene owner; nothing here runs it
    // as a test.
    void TestBody() override {}

    void connect() {
        // The connect task runs detached, and 1700 ms of virtual time is the same wait the home
        // tests use before they expect the connected stage.
        startDetached(graph->read(vpnControllerProvider).connect(), "connect");
        time.advance(1700ms);
    }
    void choose(const char* tag) {
        // Reads the loaded configuration, so it needs the profile to have arrived; a tag matching
        // no location selects nothing, and a repeated tag would select the last match.
        for (const auto& place : graph->read(configProvider).value()->locations)
            if (place.tag == QLatin1String(tag)) graph->read(selectedLocationProvider).set(place);
    }

    using test::ConnectionTest::backend;
    using test::ConnectionTest::control;
    using test::ConnectionTest::controlApi;
    using test::ConnectionTest::graph;
    using test::ConnectionTest::time;
};

using Arrange = std::function<void(LocationsScene&)>;

// Each render builds a new fixture: `before` runs ahead of the screen so the screen starts in that
// state, then events and 50 ms of virtual time pass, then `after` runs for steps that need the
// built screen, such as choosing a row.
State scene(const char* name, Json locations, Arrange before, Arrange after = {}) {
    return {name, [=](const QString&) {
                // Held by a shared pointer so keepWith can keep the fixture, and the graph the
                // screen reads, alive as long as the widget.
                auto owned = std::make_shared<LocationsScene>(locations);
                LocationsScene& s = *owned;
                before(s);
                auto* screen = new LocationsScreen(*s.graph);
                QCoreApplication::processEvents();
                // 50 ms is the window every figure delay below is measured against: a request held
                // longer is still pending when the picture is taken.
                s.time.advance(50ms);
                if (after) after(s);
                QCoreApplication::processEvents();
                keepWith(screen, owned);
                return static_cast<QWidget*>(screen);
            }};
}

// Fifteen countries get tags "n0" to "n14" from the counter, in array order, which is how
// long_list can pick out n1, n3, n5 and n9.
Json manyLocations() {
    const char* names[][3] = {{"Austria", "Vienna", "🇦🇹"},      {"Belgium", "Brussels", "🇧🇪"},   {"Canada", "Toronto", "🇨🇦"},
                              {"Denmark", "Copenhagen", "🇩🇰"},  {"Estonia", "Tallinn", "🇪🇪"},    {"France", "Paris", "🇫🇷"},
                              {"Georgia", "Tbilisi", "🇬🇪"},     {"Hungary", "Budapest", "🇭🇺"},   {"Italy", "Milan", "🇮🇹"},
                              {"Japan", "Tokyo", "🇯🇵"},         {"Kazakhstan", "Almaty", "🇰🇿"},  {"Latvia", "Riga", "🇱🇻"},
                              {"Moldova", "Chișinău", "🇲🇩"},    {"Norway", "Oslo", "🇳🇴"},        {"Poland", "Warsaw", "🇵🇱"}};
    Json list = Json::array();
    int i = 0;
    for (const auto& n : names) list.push_back(location("n" + std::to_string(i++), n[0], n[1], n[2]));
    return list;
}

// Six states at 440x820: the profile held for 10 s so only loading shows, an empty list, all
// figures pending, figures with "nl" chosen, figures with no choice, and the fifteen-row list.
const bool locations = add({"locations_screen",
                            {440, 820},
                            {
                                scene("loading", fiveLocations(),
                                      [](LocationsScene& s) { s.backend.delays["/app/config"] = 10s; }),
                                scene("no_locations", Json::array(), [](LocationsScene&) {}),
                                scene("measuring", fiveLocations(),
                                      [](LocationsScene& s) {
                                          s.connect();
                                          // Holding each node's delay request for 10 s, far past
                                          // the 50 ms wait, keeps every row in its measuring
                                          // state.
                                          for (const char* tag : {"de-fra", "nl", "de-ber", "fi", "us"})
                                              s.control.delays[QStringLiteral("/proxies/%1/delay").arg(tag)] = 10s;
                                      }),
                                scene("figures_chosen", fiveLocations(),
                                      [](LocationsScene& s) {
                                          s.connect();
                                          // Figures in milliseconds per tag; "fi" gets -1 instead
                                          // of a time, so that row shows how the screen presents
                                          // it.
                                          s.controlApi.delays = {{"de-fra", 38}, {"nl", 199}, {"de-ber", 200}, {"fi", -1}, {"us", 412}};
                                          // Delaying the "us" request 100 ms, longer than the
                                          // scene's 50 ms, leaves that one row still measuring
                                          // when "nl" is chosen.
                                          s.control.delays[QStringLiteral("/proxies/us/delay")] = 100ms;
                                      },
                                      [](LocationsScene& s) { s.choose("nl"); }),
                                scene("figures_auto", fiveLocations(),
                                      [](LocationsScene& s) {
                                          s.connect();
                                          s.controlApi.delays = {{"de-fra", 38}, {"nl", 199}, {"de-ber", 200}, {"fi", -1}, {"us", 412}};
                                      }),
                                scene("long_list", manyLocations(),
                                      [](LocationsScene& s) {
                                          s.connect();
                                          // Only n3 is held, so it alone stays pending while n1,
                                          // n5 and n9 get the figures set on the next line.
                                          s.control.delays[QStringLiteral("/proxies/n3/delay")] = 10s;
                                          s.controlApi.delays = {{"n1", 260}, {"n5", -1}, {"n9", 480}};
                                      }),
                            },
                            /*fill=*/true});

}  // namespace

}  // namespace veltvpn::gallery
