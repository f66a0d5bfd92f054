// What the connection subsystem reads from the profile's outbounds: ping endpoints and node addresses.
#include "connection/profile_outbounds.h"

#include <gtest/gtest.h>

using namespace veltvpn;

namespace {

// The given text replaces %1 as the value of "outbounds" inside an otherwise fixed configuration.
QString withOutbounds(const char* outbounds) {
    return QStringLiteral(R"({"log":{"level":"info"},"outbounds":%1,"route":{"final":"proxy"}})")
        .arg(QString::fromUtf8(outbounds));
}

}  // namespace

// An endpoint needs an object with a tag, a non-empty server and an integer port from 1 to 65535.
// Numeric tags and servers are kept as text, for example 5 and 7 become "5" and "7". Groups and
// direct outbounds have no server, so they drop out. For a repeated tag, the later outbound
// replaces the earlier one.
TEST(NodeEndpointsTest, OutboundsWithATagAServerAndAPortAreEndpoints) {
    struct Case {
        const char* name;
        QString config;
        QMap<QString, NodeEndpoint> expected;
    };
    // These cases reject a port given as "443" or 443.0, a missing port, and 0, 65536, -443 and
    // the largest unsigned 64-bit value. An object nested in an inner array is not searched. A
    // top-level array, broken JSON and an empty string all give an empty map.
    const Case cases[] = {
        {"groups and direct have none",
         withOutbounds(R"([{"type":"selector","tag":"proxy","outbounds":["auto","a"]},
                           {"type":"urltest","tag":"auto","outbounds":["a"]},
                           {"type":"vless","tag":"a","server":"198.51.100.7","server_port":443},
                           {"type":"trojan","tag":"Berlin 🇩🇪","server":"de.example.net","server_port":8443},
                           {"type":"direct","tag":"direct"}])"),
         {{"a", {"198.51.100.7", 443}}, {"Berlin 🇩🇪", {"de.example.net", 8443}}}},
        {"tag and server as text", withOutbounds(R"([{"tag":5,"server":7,"server_port":1}])"), {{"5", {"7", 1}}}},
        {"a later outbound of the same tag wins",
         withOutbounds(R"([{"tag":"a","server":"one","server_port":1},{"tag":"a","server":"two","server_port":2}])"),
         {{"a", {"two", 2}}}},
        {"highest port", withOutbounds(R"([{"tag":"a","server":"s","server_port":65535}])"), {{"a", {"s", 65535}}}},
        {"missing or null tag",
         withOutbounds(R"([{"server":"s","server_port":1},{"tag":null,"server":"s","server_port":1}])"), {}},
        {"missing, null or empty server",
         withOutbounds(R"([{"tag":"a","server_port":1},{"tag":"b","server":null,"server_port":1},
                           {"tag":"c","server":"","server_port":1}])"),
         {}},
        {"port not an integer",
         withOutbounds(R"([{"tag":"a","server":"s","server_port":"443"},{"tag":"b","server":"s","server_port":443.0},
                           {"tag":"c","server":"s"}])"),
         {}},
        {"port outside 1-65535",
         withOutbounds(R"([{"tag":"a","server":"s","server_port":0},{"tag":"b","server":"s","server_port":65536},
                           {"tag":"c","server":"s","server_port":-443},{"tag":"d","server":"s","server_port":18446744073709551615}])"),
         {}},
        {"elements that are not objects", withOutbounds(R"([7,"a",null,[{"tag":"a","server":"s","server_port":1}]])"), {}},
        {"outbounds not an array", withOutbounds(R"({"tag":"a","server":"s","server_port":1})"), {}},
        {"no outbounds", QStringLiteral(R"({"log":{}})"), {}},
        {"an array", QStringLiteral(R"([{"outbounds":[]}])"), {}},
        {"not JSON", QStringLiteral(R"({"outbounds":[{"tag":"a","server":"s","server_port":1})"), {}},
        {"no profile", QString(), {}},
    };
    // SCOPED_TRACE puts the case name on any failure from the loop body.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nodeEndpoints(c.config), c.expected);
    }
}

TEST(NodeIpsTest, ServersOfVlessOutboundsAsText) {
    struct Case {
        const char* name;
        QString config;
        QSet<QString> expected;
    };
    const Case cases[] = {
        {"vless only, compared exactly",
         withOutbounds(R"([{"type":"vless","tag":"a","server":"198.51.100.7"},
                           {"type":"VLESS","tag":"b","server":"198.51.100.8"},
                           {"type":"trojan","tag":"c","server":"198.51.100.9"},
                           {"type":"vless","tag":"d","server":"nl.example.net"},
                           {"type":"vless","tag":"e","server":"198.51.100.7"}])"),
         {"198.51.100.7", "nl.example.net"}},
        {"server as text", withOutbounds(R"([{"type":"vless","server":7}])"), {"7"}},
        {"without a server", withOutbounds(R"([{"type":"vless","tag":"a"},{"type":"vless","server":null}])"), {}},
        {"type not text", withOutbounds(R"([{"type":["vless"],"server":"s"},{"server":"s"}])"), {}},
        {"elements that are not objects", withOutbounds(R"(["vless",1])"), {}},
        {"no outbounds array", QStringLiteral(R"({"outbounds":{"type":"vless","server":"s"}})"), {}},
        {"not JSON", QStringLiteral("outbounds"), {}},
        {"no profile", QString(), {}},
    };
    // The failure cases all give an empty set: outbounds given as an object instead of an array,
    // text that is not JSON, and no profile at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nodeIps(c.config), c.expected);
    }
}
