// veltvpn-firewall: applies or removes VeltVPN's own kill-switch table, nothing else.
//   apply   reads a rule text on standard input, checks it, and loads it
//   remove  removes the table (or empties the anchor)
//   status  answers 0 when the table is in place, 1 when it is not
// It runs no shell, passes nothing of its caller to the firewall tool but the checked text, and starts
// the tool by absolute path with an empty environment.

#include "firewall_text_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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

struct Finished {
    int status = -1;  // the tool's exit status, -1 when it could not run
    std::string output;
};

// Runs the tool with `arguments`, `input` on its standard input, and an empty environment.
Finished run(const std::vector<std::string>& arguments, const std::string& input) {
    Finished finished;
    const std::string program = firewallTool();
    if (program.empty()) {
        finished.output = "firewall tool not found";
        return finished;
    }
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return finished;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* environment[] = {nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        finished.output = std::string("cannot start ") + program + ": " + std::strerror(spawned);
        return finished;
    }
    // The texts are small: the tool reads all of it before it writes much.
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    close(in[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) finished.output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

int report(const Finished& finished) {
    if (finished.status == 0) return ok;
    std::cerr << finished.output;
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
    const Finished loaded = run({"-a", anchor, "-f", "-"}, text);
    if (loaded.status != 0) return report(loaded);
    // The anchor's rules count only once the main ruleset names it: the system's rules, then ours.
    const Finished named = run({"-s", "Anchors"}, {});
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
    const Finished rules = run({"-a", anchor, "-s", "rules"}, {});
    if (rules.status != 0) return report(rules);
    return rules.output.find("block") != std::string::npos ? ok : notEngaged;
#else
    const Finished listed = run({"list", "table", "inet", "veltvpn"}, {});
    if (listed.status == 0) return ok;
    // nft answers 1 with "No such file or directory" for a table that is not there.
    if (listed.output.find("No such file or directory") != std::string::npos) return notEngaged;
    return report(listed);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: veltvpn-firewall apply|remove|status\n";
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
    std::cerr << "usage: veltvpn-firewall apply|remove|status\n";
    return refused;
}
