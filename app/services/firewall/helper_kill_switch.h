#pragma once

#include "base/timers.h"
#include "services/firewall/kill_switch.h"
#include "services/firewall/kill_switch_rules.h"

#include <QLoggingCategory>

#include <memory>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcKillSwitch)

namespace veltvpn {

// The privileged firewall helper, installed beside the core.
inline constexpr const char* firewallHelperName = "veltvpn-firewall";
QString installedFirewallHelperPath(const QString& installDir);

// The helper's answers, shared with the helper program.
namespace firewallhelper {
inline constexpr int ok = 0;
inline constexpr int notEngaged = 1;  // of "status"
inline constexpr int refused = 2;     // the text was not the program's own table
inline constexpr int failed = 3;      // the firewall tool failed
}  // namespace firewallhelper

struct FirewallHelperTools {
    QString helper;                  // empty: the installed helper of the build's install directory
    std::shared_ptr<Timers> timers;  // null: timers of their own
};

// A kill switch applied by the privileged helper ("apply" with the rule text on standard input, "remove",
// "status"), run directly without a shell. The platform forms differ only in how the rules are written.
class HelperKillSwitch : public KillSwitch {
public:
    explicit HelperKillSwitch(FirewallHelperTools tools);

    QCoro::Task<std::optional<QString>> engage(std::string coreConfig, KillSwitchOptions options) override;
    QCoro::Task<std::optional<QString>> lift() override;
    QCoro::Task<bool> isEngaged() override;

    // The rules for a configuration as the engine starts it: its tunnel interface and its core's mark.
    // Throws with the user's text when the configuration names no tunnel.
    std::vector<FirewallRule> rulesFor(const std::string& coreConfig, KillSwitchOptions options) const;
    virtual QString rulesText(const std::vector<FirewallRule>& rules) const = 0;

protected:
    virtual QString _loopbackInterface() const = 0;

private:
    FirewallHelperTools _tools;
};

// Linux: the program's own nftables table.
class NftKillSwitch final : public HelperKillSwitch {
public:
    explicit NftKillSwitch(FirewallHelperTools tools = {}) : HelperKillSwitch(std::move(tools)) {}
    QString rulesText(const std::vector<FirewallRule>& rules) const override;

protected:
    QString _loopbackInterface() const override { return QStringLiteral("lo"); }
};

// macOS: the pf anchor of the program.
class PfKillSwitch final : public HelperKillSwitch {
public:
    explicit PfKillSwitch(FirewallHelperTools tools = {}) : HelperKillSwitch(std::move(tools)) {}
    QString rulesText(const std::vector<FirewallRule>& rules) const override;

protected:
    QString _loopbackInterface() const override { return QStringLiteral("lo0"); }
};

// The kill switch of the running platform.
std::unique_ptr<KillSwitch> createKillSwitch();

}  // namespace veltvpn
