// veltvpn-firewall: applies or removes VeltVPN's own kill-switch table, nothing else.
//   apply   reads a rule text on standard input, checks it, and loads it
//   remove  removes the table (or empties the anchor)
//   status  answers 0 when the table is in place, 1 when it is not
//   clear-core-rules  (Linux) deletes the policy rules a killed core left behind
// It runs no shell, passes nothing of its caller to the firewall tool but the checked text, and starts
// the tool by absolute path with an empty environment and a time limit.

#include "firewall_text_check.h"
#include "tool_run.h"

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace {

using namespace veltvpn::firewall;

// The answers the application reads.
constexpr int ok = 0;
constexpr int notEngaged = 1;
constexpr int refused = 2;
constexpr int failed = 3;

// nft and pfctl answer a checked text at once. The limit keeps a tool that hangs from holding the helper,
// and the helper answers with the reason before the application stops waiting for it (after 15 s).
constexpr std::chrono::seconds toolLimit{10};

#ifdef __APPLE__
const char* const tool = "/sbin/pfctl";
const char* const anchor = "com.veltvpn";
const char* const systemRules = "/etc/pf.conf";
// Written by the install beside the helper: the user it serves.
const char* const userFile = VELTVPN_FIREWALL_USER_FILE;
#else
const char* const toolCandidates[] = {"/usr/sbin/nft", "/sbin/nft"};
const char* const removal = "table inet veltvpn {}\ndelete table inet veltvpn\n";
#endif

// The firewall tool, found only among fixed paths.
std::string firewallTool() {
#ifdef __APPLE__
    return tool;
#else
    for (const char* candidate : toolCandidates) {
        if (::access(candidate, X_OK) == 0) return candidate;
    }
    return {};
#endif
}

#ifdef __linux__
// A helper that holds CAP_NET_ADMIN through its file capabilities passes it on to the tool it starts:
// the capability goes into the inheritable and ambient sets, which survive exec.
void passNetAdminOn() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return;
    if (!(data[0].permitted & (1u << CAP_NET_ADMIN))) return;
    data[0].inheritable |= 1u << CAP_NET_ADMIN;
    if (syscall(SYS_capset, &header, data) != 0) return;
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_ADMIN, 0, 0);
}
#endif

// Runs the tool with `arguments` and `input` on its standard input.
ToolRun run(const std::vector<std::string>& arguments, const std::string& input) {
    const std::string program = firewallTool();
    if (program.empty()) return {.status = -1, .timedOut = false, .output = "firewall tool not found"};
    return runTool(program, arguments, input, toolLimit);
}

int report(const ToolRun& finished) {
    if (finished.status == 0) return ok;
    std::cerr << finished.output;
    if (!finished.output.empty() && finished.output.back() != '\n') std::cerr << '\n';
    return failed;
}

#ifdef __APPLE__
std::string readWholeFile(const char* path) {
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= maxRuleText;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// A set-user-ID helper anyone could start: it serves only the user the install named.
bool callerServed() { return servesCaller(readWholeFile(userFile), static_cast<unsigned>(::getuid())); }
#endif

bool readRuleText(std::string& text) {
    char buffer[4096];
    for (ssize_t n; (n = read(0, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > maxRuleText) return false;
    }
    return true;
}

int apply() {
    std::string text;
    if (!readRuleText(text)) {
        std::cerr << "refused: rule text too long\n";
        return refused;
    }
#ifdef __APPLE__
    if (const auto why = pfTextRefusal(text)) {
        std::cerr << "refused: " << *why << '\n';
        return refused;
    }
    run({"-E"}, {});  // pf on; the reference it takes is kept while the block stands
    const ToolRun loaded = run({"-a", anchor, "-f", "-"}, text);
    if (loaded.status != 0) return report(loaded);
    // The anchor's rules count only once the main ruleset names it: the system's rules, then ours.
    const ToolRun named = run({"-s", "Anchors"}, {});
    if (named.status == 0 && named.output.find(anchor) != std::string::npos) return ok;
    return report(run({"-f", "-"}, pfMainRulesWithAnchor(readWholeFile(systemRules), anchor)));
#else
    if (const auto why = nftTextRefusal(text)) {
        std::cerr << "refused: " << *why << '\n';
        return refused;
    }
    return report(run({"-f", "-"}, text));
#endif
}

int remove() {
#ifdef __APPLE__
    return report(run({"-a", anchor, "-F", "rules"}, {}));
#else
    return report(run({"-f", "-"}, removal));
#endif
}

int status() {
#ifdef __APPLE__
    const ToolRun rules = run({"-a", anchor, "-s", "rules"}, {});
    if (rules.status != 0) return report(rules);
    return rules.output.find("block") != std::string::npos ? ok : notEngaged;
#else
    const ToolRun listed = run({"list", "table", "inet", "veltvpn"}, {});
    if (listed.status == 0) return ok;
    // nft answers 1 with "No such file or directory" for a table that is not there.
    if (listed.output.find("No such file or directory") != std::string::npos) return notEngaged;
    return report(listed);
#endif
}

#ifndef __APPLE__
const char* const ipCandidates[] = {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"};
// The policy rules the TUN core puts up, at its own fixed priorities, in both families. A core that ends in
// order takes them away; a killed one leaves them, IPv6's "unreachable" among them, until it runs again.
constexpr int coreRuleFirst = 9000;
constexpr int coreRuleLast = 9010;

// The priorities of the listed rules that lie in the core's range, once for each rule.
std::vector<int> corePriorities(const std::string& listing) {
    std::vector<int> priorities;
    std::size_t at = 0;
    while (at < listing.size()) {
        const std::size_t end = listing.find('\n', at);
        const std::string line = listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? listing.size() : end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || colon > 5) continue;
        if (line.find_first_not_of("0123456789") != colon) continue;
        const int priority = std::stoi(line.substr(0, colon));
        if (priority >= coreRuleFirst && priority <= coreRuleLast) priorities.push_back(priority);
    }
    return priorities;
}

// Deletes what a killed core left, nothing else: the rules at its priorities. Nothing of the caller's
// reaches the tool.
int clearCoreRules() {
    std::string ip;
    for (const char* candidate : ipCandidates) {
        if (::access(candidate, X_OK) == 0) {
            ip = candidate;
            break;
        }
    }
    if (ip.empty()) {
        std::cerr << "ip not found\n";
        return failed;
    }
    for (const char* family : {"-4", "-6"}) {
        const ToolRun listed = runTool(ip, {family, "rule", "list"}, {}, toolLimit);
        if (listed.status != 0) return report(listed);
        for (const int priority : corePriorities(listed.output)) {
            const ToolRun removed = runTool(ip, {family, "rule", "del", "priority", std::to_string(priority)}, {}, toolLimit);
            if (removed.status != 0) return report(removed);
        }
    }
    return ok;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: veltvpn-firewall apply|remove|status|clear-core-rules\n";
        return refused;
    }
#ifdef __linux__
    passNetAdminOn();
#endif
#ifdef __APPLE__
    if (!callerServed()) {
        std::cerr << "refused: this helper serves another user\n";
        return refused;
    }
#endif
    const std::string command = argv[1];
    if (command == "apply") return apply();
    if (command == "remove") return remove();
    if (command == "status") return status();
#ifndef __APPLE__
    if (command == "clear-core-rules") return clearCoreRules();
#endif
    std::cerr << "usage: veltvpn-firewall apply|remove|status|clear-core-rules\n";
    return refused;
}
