/*
 * Turns a core configuration into kill switch rules and hands their rendered text to a privileged
 * helper program, which applies, removes or reports the block. rulesFor reads the TUN interface
 * name and the socket mark out of the configuration JSON. It passes them, with the subclass's
 * loopback name, to killSwitchRules, and the subclass's rulesText writes the result as nftables or
 * pf text. engage, lift and isEngaged each check that the helper is executable, run it with one
 * verb under a time limit and read its exit code. engage and lift answer a user-facing error text
 * or nothing, and isEngaged answers a bool.
 */
#include "services/firewall/helper_kill_switch.h"

#include "base/json_text.h"
#include "base/process.h"
#include "build_constants.h"
#include "models/user_error.h"
#include "services/firewall/kill_switch_text.h"

#include <QFileInfo>

#include <exception>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcKillSwitch, "veltvpn.killswitch")

namespace veltvpn {

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// nft and pfctl answer at once; the limit only keeps a hung tool from holding a connection forever.
constexpr Millis helperLimit = 15'000ms;

// Each error from engage or lift starts with one of these prefixes. The rest is the helper's own
// words, its exit code, or the text of the caught exception.
const QString engagePrefix = QStringLiteral("Не удалось включить kill switch: ");
const QString liftPrefix = QStringLiteral("Не удалось снять блокировку kill switch: ");
const QString noHelperText = QStringLiteral("не установлен помощник ") + QLatin1String(firewallHelperName) +
                             QStringLiteral(" (он ставится вместе с ядром при первом подключении)");
const QString noTunnelText = QStringLiteral("в конфигурации нет имени туннельного интерфейса");

// The name the TUN inbound was given for the rules.
QString tunnelInterface(const Json& root) {
    // A configuration without an inbounds array cannot hold a TUN inbound, so it fails with the
    // same user text as one whose TUN inbound has no name.
    const auto inbounds = root.find("inbounds");
    if (inbounds == root.end() || !inbounds->is_array()) throw std::runtime_error(noTunnelText.toStdString());
    for (const Json& inbound : *inbounds) {
        // value() with a null default means an inbound without "type" compares unequal to "tun"
        // and is skipped. The first TUN inbound with a non-empty name wins, and a nameless one
        // lets the search go on to the next.
        if (!inbound.is_object() || inbound.value("type", Json()) != "tun") continue;
        const Json name = inbound.value("interface_name", Json());
        if (name.is_string() && !name.get<std::string>().empty()) return QString::fromStdString(name.get<std::string>());
    }
    throw std::runtime_error(noTunnelText.toStdString());
}

// The mark the core puts on its sockets; the build's own when the configuration sets none (macOS).
std::uint32_t coreMark(const Json& root) {
    const auto route = root.find("route");
    if (route == root.end() || !route->is_object()) return killswitch::coreMark;
    const Json mark = route->value("default_mark", Json());
    // Only an unsigned number that fits in 32 bits is taken. A negative, fractional or string
    // value, or one such as 4294967296, falls back to the build's mark instead of being cut down.
    if (mark.is_number_unsigned() && mark.get<std::uint64_t>() <= 0xffffffffu) return mark.get<std::uint32_t>();
    return killswitch::coreMark;
}

// Prefers what the helper wrote to standard error, trimmed. Only when that is empty does the text
// fall back to the helper's name and exit code, e.g. "… завершился с кодом 3".
QString helperFailure(const ToolRun& run) {
    const QString said = run.standardError.trimmed();
    if (!said.isEmpty()) return said;
    return QLatin1String(firewallHelperName) + QStringLiteral(" завершился с кодом ") + QString::number(run.exitCode);
}

}  // namespace

QString installedFirewallHelperPath(const QString& installDir) {
    return installDir + QLatin1Char('/') + QLatin1String(firewallHelperName);
}

HelperKillSwitch::HelperKillSwitch(FirewallHelperTools tools) : _tools(std::move(tools)) {
    // Defaults are filled once here, so engage, lift and isEngaged never see an empty helper path
    // or null timers.
    if (_tools.helper.isEmpty()) _tools.helper = installedFirewallHelperPath(QString::fromUtf8(build::coreInstallDir));
    if (!_tools.timers) _tools.timers = std::make_shared<QtTimers>();
}

std::vector<FirewallRule> HelperKillSwitch::rulesFor(const std::string& coreConfig, KillSwitchOptions options) const {
    // Text that does not parse, or whose top level is not an object, gets the same no-tunnel text
    // as a configuration without a named TUN inbound.
    const std::optional<Json> root = tryParseJsonText(coreConfig);
    if (!root || !root->is_object()) throw std::runtime_error(noTunnelText.toStdString());
    return killSwitchRules({.tunnelInterface = tunnelInterface(*root),
                            .loopbackInterface = _loopbackInterface(),
                            .coreMark = coreMark(*root),
                            .allowLocalNetwork = options.allowLocalNetwork});
}

// The rules are built before the helper is checked, so a configuration without a tunnel is
// reported even when no helper is installed. Every step is inside the try, so failures come back
// as text rather than as an exception.
QCoro::Task<std::optional<QString>> HelperKillSwitch::engage(std::string coreConfig, KillSwitchOptions options) {
    try {
        // The rules of this configuration.
        const QByteArray text = rulesText(rulesFor(coreConfig, options)).toUtf8();
        // Applied by the helper, replacing any block in place in one step.
        if (!QFileInfo(_tools.helper).isExecutable()) co_return engagePrefix + noHelperText;
        const QStringList arguments{QStringLiteral("apply")};
        // The rule text goes to the helper's standard input. Only the ok code counts as success;
        // refused, failed or any other code becomes the helper's error text.
        const ToolRun run = co_await runTool(_tools.helper, arguments, text, _tools.timers, helperLimit);
        if (run.exitCode == firewallhelper::ok) co_return std::nullopt;
        co_return engagePrefix + helperFailure(run);
    } catch (...) {
        co_return engagePrefix + errorText(std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> HelperKillSwitch::lift() {
    try {
        if (!QFileInfo(_tools.helper).isExecutable()) co_return liftPrefix + noHelperText;
        const QStringList arguments{QStringLiteral("remove")};
        // "remove" is sent no input. Whether removing an absent block counts as ok is up to the
        // helper's exit code.
        const ToolRun run = co_await runTool(_tools.helper, arguments, _tools.timers, helperLimit);
        if (run.exitCode == firewallhelper::ok) co_return std::nullopt;
        co_return liftPrefix + helperFailure(run);
    } catch (...) {
        co_return liftPrefix + errorText(std::current_exception());
    }
}

// Never reports an error to the caller: a missing helper, an unexpected exit code or an exception
// all answer false. Only the last two are logged, since notEngaged is the normal "no".
QCoro::Task<bool> HelperKillSwitch::isEngaged() {
    // Without the helper no block of ours can have been applied.
    if (!QFileInfo(_tools.helper).isExecutable()) co_return false;
    try {
        const QStringList arguments{QStringLiteral("status")};
        const ToolRun run = co_await runTool(_tools.helper, arguments, _tools.timers, helperLimit);
        if (run.exitCode != firewallhelper::ok && run.exitCode != firewallhelper::notEngaged) {
            qCWarning(lcKillSwitch) << "status:" << helperFailure(run);
        }
        co_return run.exitCode == firewallhelper::ok;
    } catch (...) {
        qCWarning(lcKillSwitch) << "status:" << errorText(std::current_exception());
        co_return false;
    }
}

QString NftKillSwitch::rulesText(const std::vector<FirewallRule>& rules) const {
    return nftablesText(rules);
}

QString PfKillSwitch::rulesText(const std::vector<FirewallRule>& rules) const {
    return pfAnchorText(rules);
}

// The platform is fixed at compile time. Default tools mean the helper is looked for in the
// build's core install directory, with timers of its own.
std::unique_ptr<KillSwitch> createKillSwitch() {
#ifdef Q_OS_MACOS
    return std::make_unique<PfKillSwitch>();
#else
    return std::make_unique<NftKillSwitch>();
#endif
}

}  // namespace veltvpn
