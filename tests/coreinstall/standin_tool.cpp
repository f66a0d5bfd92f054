// Stands in for the system tools of the core install. Which tool it plays comes from the name it is run
// under; what it does from STANDIN_<TOOL> ("cancel", "fail", "noop", anything else: do the real work).
// A prompt in "swap" mode first overwrites the file named by STANDIN_SWAP, as someone swapping the
// shipped core between the application's check and the privileged copy would.
// Every run is appended to the file named by STANDIN_JOURNAL, one line per run: the tool, then its
// arguments, separated by tabs (a line break inside an argument written as \x1f).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

const std::string prompt = "VeltVPN нужно разрешение, чтобы создавать VPN-туннель.";

std::string mode(const std::string& tool) {
    std::string name = "STANDIN_" + tool;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

void journal(const std::string& tool, const std::vector<std::string>& arguments) {
    const char* path = std::getenv("STANDIN_JOURNAL");
    if (!path) return;
    std::ofstream out(path, std::ios::app);
    out << tool;
    for (std::string argument : arguments) {
        // One run a line: a line break inside an argument (the polkit rule's text) is written as the unit
        // separator, which the fixture reads back.
        for (char& c : argument) {
            if (c == '\n') c = '\x1f';
        }
        out << '\t' << argument;
    }
    out << '\n';
}

void swapIfAsked(const std::string& how) {
    const char* path = std::getenv("STANDIN_SWAP");
    if (how != "swap" || !path) return;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "swapped core, not the shipped one";
}

[[noreturn]] void run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::perror(argv[0]);
    std::exit(127);
}

// The command inside `do shell script "..."`, read the way AppleScript reads a string literal.
bool shellCommandOf(const std::string& script, std::string& command) {
    const std::string opening = "do shell script \"";
    if (script.rfind(opening, 0) != 0) return false;
    std::size_t i = opening.size();
    for (; i < script.size() && script[i] != '"'; ++i) {
        if (script[i] != '\\') {
            command += script[i];
            continue;
        }
        if (++i == script.size()) return false;
        switch (script[i]) {
        case '\\':
        case '"': command += script[i]; break;
        case 'n': command += '\n'; break;
        case 't': command += '\t'; break;
        case 'r': command += '\r'; break;
        default: return false;
        }
    }
    if (i == script.size()) return false;
    return script.substr(i + 1) == " with prompt \"" + prompt + "\" with administrator privileges";
}

int osascript(const std::vector<std::string>& arguments) {
    std::string command;
    if (arguments.size() != 2 || arguments[0] != "-e" || !shellCommandOf(arguments[1], command)) {
        std::cerr << "0:5: syntax error: Expected end of line but found unknown token. (-2741)\n";
        return 1;
    }
    const std::string how = mode("osascript");
    if (how == "cancel") {
        std::cerr << "0:180: execution error: User canceled. (-128)\n";
        return 1;
    }
    if (how == "fail") {
        std::cerr << "  0:180: execution error: The administrator user name or password was incorrect. (-60007)  \n";
        return 1;
    }
    if (how == "noop") return 0;
    swapIfAsked(how);
    journal("shell", {command});
    // macOS has a wheel group and xattr; shims in STANDIN_SHIMS make up for them here.
    if (const char* shims = std::getenv("STANDIN_SHIMS")) {
        ::setenv("PATH", (std::string(shims) + ":" + std::getenv("PATH")).c_str(), 1);
    }
    run({"/bin/sh", "-c", command});
}

int statTool(const std::vector<std::string>& arguments) {
    if (arguments.size() != 3 || arguments[0] != "-f" || arguments[1] != "%u %Mp%Lp") return 2;
    struct stat info {};
    if (mode("stat") == "fail" || ::stat(arguments[2].c_str(), &info) != 0) {
        std::cerr << "stat: " << arguments[2] << ": stat: No such file or directory\n";
        return 1;
    }
    std::printf("%u %o%03o\n", static_cast<unsigned>(info.st_uid), (info.st_mode >> 9) & 07, info.st_mode & 0777);
    return 0;
}

int pkexec(const std::vector<std::string>& arguments) {
    const std::string how = mode("pkexec");
    if (how == "cancel") {
        std::cerr << "Error executing command as another user: Request dismissed\n";
        return 126;
    }
    if (how == "fail") {
        std::cerr << "Error executing command as another user: Not authorized\n\nThis incident has been reported.\n";
        return 127;
    }
    if (how == "noop") return 0;
    swapIfAsked(how);
    if (arguments.size() == 3 && arguments[1] == "-c") journal("shell", {arguments[2]});
    run(arguments);
}

}  // namespace

int main(int argc, char** argv) {
    std::string tool = argv[0];
    tool = tool.substr(tool.rfind('/') + 1);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    journal(tool, arguments);

    if (tool == "osascript") return osascript(arguments);
    if (tool == "stat") return statTool(arguments);
    if (tool == "pkexec") return pkexec(arguments);
    if (tool == "shasum") {
        std::vector<std::string> command{"/usr/bin/shasum"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        run(command);
    }
    if (tool == "sha256sum") run({"/usr/bin/sha256sum"});
    if (tool == "setcap") {
        if (mode("setcap") == "noop") return 0;
        std::vector<std::string> command{"/usr/sbin/setcap"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        run(command);
    }
    if (tool == "setfacl") {
        if (mode("setfacl") == "noop") return 0;
        std::vector<std::string> command{"/bin/setfacl"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        run(command);
    }
    // The account database is the machine's: these only say that they ran.
    if (tool == "groupadd" || tool == "usermod") return 0;
    if (tool == "chown") {
        std::vector<std::string> command{"/bin/chown"};
        for (const auto& argument : arguments) command.push_back(argument == "root:wheel" ? "0:0" : argument);
        run(command);
    }
    if (tool == "xattr") return 0;
    std::cerr << "unknown stand-in " << tool << '\n';
    return 2;
}
