/*
 * Turns the process arguments into one CommandLine value: help, version, a command for the running
 * instance, a refusal with its reason, or a plain start with its links. One parser setup,
 * describe, serves both parseCommandLine and commandLineHelp. A first positional argument that
 * names a remote command makes the line a command, and --hidden is then refused. Otherwise every
 * positional argument must be a link, and the command-only options --json and --watch are refused.
 */
#include "command_line.h"

#include "single_instance.h"

#include <QCommandLineParser>

namespace veltvpn::host {

namespace {

// describe registers these names and parseCommandLine reads them back with isSet and value, so
// both always use the same spelling.
const QString hiddenOption = QStringLiteral("hidden");
const QString jsonOption = QStringLiteral("json");
const QString timeoutOption = QStringLiteral("timeout");
const QString watchOption = QStringLiteral("watch");

// One parser for reading and for the help text, so the two cannot disagree.
void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "VeltVPN: a VPN client. Without a command it starts (or shows the running one) and opens the\n"
        "veltvpn:// links it is given. A command talks to the running VeltVPN:\n"
        "  status          stage, location, node, subscription expiry\n"
        "  connect         connect and wait for the tunnel (starts VeltVPN in the background when needed)\n"
        "  disconnect      disconnect\n"
        "  locations       the locations to choose from\n"
        "  location NAME   choose a location by tag, city or country; \"auto\" for the automatic choice\n"
        "  check           check that traffic leaves through the VPN\n"
        "  stats           download and upload speed now, this connection's totals and time\n"
        "  quit            quit VeltVPN\n"
        "Exit codes: 0 done, 1 refused (the reason on stderr), 2 VeltVPN is not running, 3 bad usage."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({jsonOption, QStringLiteral("Print the command's answer as JSON.")});
    // The fourth field is the default value. Without --timeout, value() gives "60", which passes
    // the check in parseCommandLine.
    parser.addOption({timeoutOption, QStringLiteral("How long connect waits for the tunnel (default 60)."),
                      QStringLiteral("seconds"), QStringLiteral("60")});
    parser.addOption({watchOption, QStringLiteral("With stats: print the speeds every second until interrupted.")});
    parser.addOption({hiddenOption, QStringLiteral("Start to the tray without showing the window.")});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("A command (see above)."),
                                 QStringLiteral("[command [NAME]]"));
    parser.addPositionalArgument(QStringLiteral("links"), QStringLiteral("veltvpn:// links to open."),
                                 QStringLiteral("[links...]"));
}

// Every refusal leaves through here with a fresh CommandLine, so a badUsage line carries only its
// error, and flags already read are dropped.
CommandLine badUsage(QString error) {
    CommandLine line;
    line.action = CommandLine::Action::badUsage;
    line.error = std::move(error);
    return line;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    describe(parser);
    // Unknown options and an option missing its value fail here, with Qt's own error text.
    if (!parser.parse(arguments)) return badUsage(parser.errorText());
    CommandLine line;
    // Help and version are answered before any other check, even a bad --timeout.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        line.action = CommandLine::Action::help;
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.action = CommandLine::Action::version;
        return line;
    }
    line.json = parser.isSet(jsonOption);
    line.hidden = parser.isSet(hiddenOption);
    line.watch = parser.isSet(watchOption);
    bool number = false;
    // toInt fails on non-digits and on overflow. "abc", "0" and "-5" are all refused on the next
    // line, while "30" gives 30.
    line.timeoutSeconds = parser.value(timeoutOption).toInt(&number);
    if (!number || line.timeoutSeconds <= 0) return badUsage(QStringLiteral("--timeout takes a number of seconds"));
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty() && remoteCommands().contains(positional.first())) {
        line.action = CommandLine::Action::command;
        line.request.command = positional.first();
        const bool takesName = line.request.command == QLatin1String("location");
        if (takesName && positional.size() != 2) return badUsage(QStringLiteral("location takes one NAME, or \"auto\""));
        if (!takesName && positional.size() != 1) {
            return badUsage(QStringLiteral("%1 takes no argument").arg(line.request.command));
        }
        if (takesName) line.request.location = positional.at(1);
        // The timeout is converted for every command, not only connect, in 64 bits so the
        // multiplication cannot overflow int: 60 becomes 60000.
        line.request.waitMs = qint64(line.timeoutSeconds) * 1000;
        // The option checks come after the argument-count checks, so "status extra --hidden" is
        // reported as an extra argument.
        if (line.hidden) return badUsage(QStringLiteral("--hidden is for starting VeltVPN, not for a command"));
        if (line.watch && line.request.command != QLatin1String("stats")) return badUsage(QStringLiteral("--watch goes with stats"));
        return line;
    }
    // linksIn gets the program name ahead of the positional arguments, as in a full argument list.
    // Each positional argument it does not keep as a link is then reported as an unknown command.
    line.links = linksIn(QStringList{arguments.value(0)} + positional);
    for (const QString& argument : positional)
        if (!line.links.contains(argument)) return badUsage(QStringLiteral("unknown command \"%1\"").arg(argument));
    // With no command here, the options that only shape a command's answer are refused.
    if (line.json) return badUsage(QStringLiteral("--json goes with a command"));
    if (line.watch) return badUsage(QStringLiteral("--watch goes with stats"));
    return line;
}

QString commandLineHelp() {
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}

}  // namespace veltvpn::host
