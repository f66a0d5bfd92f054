/*
 * Checks how command-line arguments become one of the run, help, version, command or bad-usage
 * actions, and what a parsed command carries: location name, wait time, JSON output, hidden start
 * and links. Cases list the arguments without the program name; parse adds one before calling
 * parseCommandLine.
 */
#include "command_line.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::host;
using Action = CommandLine::Action;

namespace {

struct Case {
    QStringList arguments;  // after the program name
    Action action;
    QString command;        // or, for bad usage, a piece of the message
};

CommandLine parse(const QStringList& arguments) { return parseCommandLine(QStringList{"veltvpn"} + arguments); }

}  // namespace

TEST(CommandLine, ReadsCommandsLinksAndOptions) {
    // A link alone still means run, but a link followed by any other word is bad usage; --hidden
    // goes with links, not with commands; --json may come before or after a command, but not
    // alone; --timeout must be a positive whole number, so 0 and soon fail.
    const Case cases[] = {
        {{}, Action::run, {}},
        {{"veltvpn://x?code=a1b2c3"}, Action::run, {}},
        {{"--hidden"}, Action::run, {}},
        {{"--help"}, Action::help, {}},
        {{"-h"}, Action::help, {}},
        {{"--version"}, Action::version, {}},
        {{"status"}, Action::command, "status"},
        {{"--json", "status"}, Action::command, "status"},
        {{"status", "--json"}, Action::command, "status"},
        {{"connect", "--timeout", "5"}, Action::command, "connect"},
        {{"disconnect"}, Action::command, "disconnect"},
        {{"locations"}, Action::command, "locations"},
        {{"location", "auto"}, Action::command, "location"},
        {{"location", "Frankfurt am Main"}, Action::command, "location"},
        {{"check"}, Action::command, "check"},
        {{"quit"}, Action::command, "quit"},
        {{"stauts"}, Action::badUsage, "unknown command \"stauts\""},
        {{"veltvpn://x", "notes.txt"}, Action::badUsage, "unknown command \"notes.txt\""},
        {{"location"}, Action::badUsage, "location takes one NAME"},
        {{"location", "a", "b"}, Action::badUsage, "location takes one NAME"},
        {{"status", "now"}, Action::badUsage, "status takes no argument"},
        {{"--jsn", "status"}, Action::badUsage, "jsn"},
        {{"connect", "--timeout", "soon"}, Action::badUsage, "--timeout"},
        {{"connect", "--timeout", "0"}, Action::badUsage, "--timeout"},
        {{"--hidden", "status"}, Action::badUsage, "--hidden"},
        {{"--json"}, Action::badUsage, "--json goes with a command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = parse(c.arguments);
        // On a mismatch, the parser's error is printed to show why a case fell into another
        // action.
        EXPECT_EQ(line.action, c.action) << line.error.toStdString();
        if (c.action == Action::command) EXPECT_EQ(line.request.command, c.command);
        // Only a piece of the usage message is checked, so its wording can change around that
        // piece.
        if (c.action == Action::badUsage) EXPECT_TRUE(line.error.contains(c.command)) << line.error.toStdString();
    }
}

TEST(CommandLine, CarriesWhatEachCommandNeeds) {
    const CommandLine location = parse({"location", "Frankfurt am Main"});
    EXPECT_EQ(location.request.location, "Frankfurt am Main");
    const CommandLine connect = parse({"connect", "--timeout", "5", "--json"});
    // The timeout is given in seconds and kept in milliseconds: 5 becomes 5000.
    EXPECT_EQ(connect.request.waitMs, 5000);
    EXPECT_TRUE(connect.json);
    const CommandLine start = parse({"--hidden", "veltvpn://x?code=a1b2c3"});
    EXPECT_TRUE(start.hidden);
    EXPECT_EQ(start.links, QStringList{"veltvpn://x?code=a1b2c3"});
}
