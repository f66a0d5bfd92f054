#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltvpn::firewall {

// Why a rule text is not one the helper may apply, or nothing when it is. An nftables text may only
// create, delete and write the table "inet veltvpn" with input, output and forward filter chains whose
// rules match interfaces, marks, families, connection states, addresses, ICMPv6 types and ports and
// then accept or drop. Addresses are numeric only: nft would look any name up through the system's
// resolver, for as long as the resolver takes. Anything else (another table, "flush ruleset", includes,
// definitions, jumps, marks being set, sets and maps) is refused.
std::optional<std::string> nftTextRefusal(std::string_view text);

// The same for a pf anchor text: pass and block rules only, with a fixed vocabulary and numeric
// addresses; no anchors, tables, options, translation or loading.
std::optional<std::string> pfTextRefusal(std::string_view text);

// Whether the helper serves the caller `uid`, by the text of the file the install wrote beside it (the
// installing user's number and a line break); a missing, empty or malformed file serves nobody.
bool servesCaller(std::string_view userFileText, unsigned uid);

// The main pf ruleset with the program's anchor named in it, so that the anchor's rules count: the
// system's own rules as they are, then the reference.
std::string pfMainRulesWithAnchor(std::string_view systemRules, std::string_view anchor);

// The longest rule text the helper reads.
inline constexpr std::size_t maxRuleText = 64 * 1024;

}  // namespace veltvpn::firewall
