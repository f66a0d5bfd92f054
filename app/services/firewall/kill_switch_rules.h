#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace veltvpn {

// The names the kill switch and the core configuration agree on.
namespace killswitch {
// The tunnel interface the core is told to create on Linux, so a rule can name it.
inline constexpr const char* linuxTunnelInterface = "veltvpn0";
// macOS only accepts utun names; a high number keeps clear of the system's own.
inline constexpr const char* macTunnelInterface = "utun225";
// The routing mark the core puts on every socket of its own.
inline constexpr std::uint32_t coreMark = 0x5676;
// The program's own nftables table (family inet) and pf anchor.
inline constexpr const char* nftTable = "veltvpn";
inline constexpr const char* pfAnchor = "com.veltvpn";
}  // namespace killswitch

enum class TrafficDirection { out, in };
enum class IpFamily { ipv4, ipv6 };
enum class IpProtocol { udp, icmpv6 };

// One allowance: a packet that matches every field that is set passes. Whatever no rule allows is dropped.
struct FirewallRule {
    QString why;  // a short comment written beside the rule
    TrafficDirection direction = TrafficDirection::out;
    std::optional<IpFamily> family;         // none: both
    QString interfaceName;                  // empty: any
    std::optional<std::uint32_t> mark;      // the core's own sockets
    std::optional<IpProtocol> protocol;
    std::optional<std::uint16_t> localPort;
    std::optional<std::uint16_t> remotePort;
    QStringList icmpTypes;                  // nft names of ICMPv6 types
    QStringList remoteNetworks;             // of `family`; empty: any
    bool replyOnly = false;                 // only packets of connections already allowed
};

struct KillSwitchRuleOptions {
    QString tunnelInterface;
    QString loopbackInterface = QStringLiteral("lo");
    std::uint32_t coreMark = killswitch::coreMark;
    bool allowLocalNetwork = false;
};

// The allowances of the kill switch in the order they are written.
std::vector<FirewallRule> killSwitchRules(const KillSwitchRuleOptions& options);

// A packet as the rules see it, for deciding in tests what the rendered texts must do.
struct PacketSample {
    TrafficDirection direction = TrafficDirection::out;
    IpFamily family = IpFamily::ipv4;
    QString interfaceName;
    std::uint32_t mark = 0;
    std::optional<IpProtocol> protocol;  // none: TCP
    std::uint16_t localPort = 0;
    std::uint16_t remotePort = 0;
    QString icmpType;
    QString remoteAddress;
    bool reply = false;
};

// The first rule that lets the packet through, or nothing when it is dropped.
std::optional<FirewallRule> allowingRule(const std::vector<FirewallRule>& rules, const PacketSample& packet);

// The private ranges allowed behind "Allow local network".
QStringList localNetworks(IpFamily family);

}  // namespace veltvpn
