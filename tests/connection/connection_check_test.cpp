// The connection check's verdict on an exit address, and its texts in the three languages.
#include "connection/connection_check.h"
#include "connection/profile_outbounds.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace veltvpn;

// Each case builds the node set from its own config, so the empty-config cases check that no
// profile yields no node addresses rather than an error. The second case expects a trojan node's
// own address to count as outside, so only vless outbounds are expected to count as VPN nodes.
TEST(ConnectionVerdictTest, NoAddressIsNoResponseANodeAddressIsProtectedAnyOtherIsOutside) {
    // Two servers are literal addresses and one is a hostname, so an address lookup can match only
    // the first two, and only the vless one should.
    const QString config = QStringLiteral(R"({"outbounds":[
        {"type":"vless","tag":"de","server":"198.51.100.7","server_port":443},
        {"type":"trojan","tag":"nl","server":"203.0.113.5","server_port":443},
        {"type":"vless","tag":"fi","server":"fi.example.net","server_port":443}]})");
    struct Case {
        const char* name;
        QString config;
        std::optional<QString> exitIp;
        ConnectionVerdict expected;
    };
    // A missing exit address gives noResponse whatever the profile holds; any present address
    // gives protectedTraffic only when it is a vless node's address.
    const Case cases[] = {
        {"the address of a vless node", config, QStringLiteral("198.51.100.7"), ConnectionVerdict::protectedTraffic},
        {"the address of another type of node only", config, QStringLiteral("203.0.113.5"),
         ConnectionVerdict::trafficOutside},
        {"an address not in the profile", config, QStringLiteral("192.0.2.1"), ConnectionVerdict::trafficOutside},
        {"no answer", config, std::nullopt, ConnectionVerdict::noResponse},
        {"no profile, any address", QString(), QStringLiteral("198.51.100.7"), ConnectionVerdict::trafficOutside},
        {"no profile, no answer", QString(), std::nullopt, ConnectionVerdict::noResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // nodeIps reparses the config for every case, so QString() goes through the same parsing
        // path as a full profile.
        EXPECT_EQ(connectionVerdict(c.exitIp, nodeIps(c.config)), c.expected);
    }
}

TEST(ConnectionVerdictTest, TextsPutTheAddressAndTheTimeInPlaceInEachLanguage) {
    // Both non-protected titles start with this warning sign and a space, while the protected
    // title carries its check mark inside the literal.
    const QString warning = QString::fromUtf16(u"\u26A0\uFE0F ");
    struct Case {
        const char* language;
        ConnectionVerdict verdict;
        QString title;
        QString body;
    };
    const Case cases[] = {
        {"en", ConnectionVerdict::protectedTraffic, "✅ Protected",
         "Traffic goes through the VPN.\nExit IP (node): 198.51.100.7\nPing: 431 ms"},
        {"ru", ConnectionVerdict::protectedTraffic, "✅ Защищено",
         "Трафик идёт через VPN.\nВнешний IP (нода): 198.51.100.7\nПинг: 431 мс"},
        {"zh", ConnectionVerdict::protectedTraffic, "✅ 已保护",
         "流量已通过 VPN。\n出口 IP（节点）：198.51.100.7\n延迟：431 毫秒"},
        {"en", ConnectionVerdict::trafficOutside, warning + "Traffic outside VPN",
         "External IP: 198.51.100.7\nThis is not a VeltVPN node — your connection is not protected. Turn off other "
         "VPNs and reconnect."},
        {"ru", ConnectionVerdict::trafficOutside, warning + "Трафик мимо VPN",
         "Внешний IP: 198.51.100.7\nЭто не нода VeltVPN — соединение не защищено. Отключите другие VPN и "
         "переподключитесь."},
        {"zh", ConnectionVerdict::trafficOutside, warning + "流量未经 VPN",
         "外部 IP：198.51.100.7\n这不是 VeltVPN 节点，连接未受保护。请关闭其他 VPN 并重新连接。"},
        {"en", ConnectionVerdict::noResponse, warning + "No response",
         "The server is unreachable through the tunnel. Traffic may not be going through the VPN — reconnect."},
        {"ru", ConnectionVerdict::noResponse, warning + "Нет ответа",
         "Сервер недоступен через туннель. Похоже, трафик не идёт через VPN — переподключитесь."},
        {"zh", ConnectionVerdict::noResponse, warning + "无响应",
         "无法通过隧道访问服务器。流量可能未经过 VPN，请重新连接。"},
    };
    for (const auto& c : cases) {
        // The verdict is traced as its integer value because the enum has no printable form, so a
        // failure reads like "ru 1".
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(static_cast<int>(c.verdict)));
        const VerdictTexts texts = verdictTexts(c.verdict, lookupAppLocalizations(QString::fromLatin1(c.language)),
                                                QStringLiteral("198.51.100.7"), 431);
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.body, c.body);
    }
}
