#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltvpn::firewall {

// Why a rule text is not one the helper may apply, or nothing when it is. An nftables text may only
// create, delete and write the table "inet veltvpn" with input, output and forward filter chains whose
// rules match interfaces, marks, families, connection states, addresses, ICMPv6 types and ports and
// then accept or drop. Anything else (another table, "flush ruleset", includes, definitions, jumps,
// marks being set, sets and maps) is refused.
std::optional<std::string> nftTextRefusal(std::string_view text);

// The same for a pf anchor text: pass and block rules only, with a fixed vocabulary; no anchors, tables,
// options, translation or loading.
std::optional<std::string> pfTextRefusal(std::string_view text);

// The longest rule text the helper reads.
inline constexpr std::size_t maxRuleText = 64 * 1024;

}  // namespace veltvpn::firewall
