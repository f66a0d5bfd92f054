#pragma once

#include "services/firewall/kill_switch_rules.h"

#include <QString>

#include <vector>

namespace veltvpn {

// The rules as one nftables file for `nft -f`: it creates the program's own table if missing, deletes
// it and writes it anew, all in one transaction, and touches no other table. Both chains drop whatever
// the rules do not allow.
QString nftablesText(const std::vector<FirewallRule>& rules);

// The nftables file that removes the program's table, present or not.
QString nftablesRemovalText();

// The rules as a pf anchor. pf sees no socket marks: the core's own traffic is matched by its user, root
// (the installed core runs set-user-ID root there). Replies pass by pf's own state.
QString pfAnchorText(const std::vector<FirewallRule>& rules);

}  // namespace veltvpn
