#pragma once

#include "main/remote_protocol.h"

#include <QString>
#include <QStringList>

namespace veltvpn::host {

// What the process was asked to do, read from its arguments before any application object exists.
struct CommandLine {
    enum class Action {
        run,         // the application (or a later start handing its links over)
        command,     // a command for the running instance
        help,
        version,
        badUsage,
    };
    Action action = Action::run;
    QStringList links;
    bool hidden = false;  // start to the tray without showing the window
    RemoteRequest request;
    bool json = false;
    bool watch = false;       // stats: again every second until interrupted
    int timeoutSeconds = 60;  // connect: how long to wait for the tunnel
    QString error;            // badUsage: what was wrong
};

// Exit codes a shell script can use.
enum ExitCode : int {
    exitDone = 0,
    exitRefused = 1,
    exitNoInstance = 2,
    exitBadUsage = 3,
};

CommandLine parseCommandLine(const QStringList& arguments);
// The --help text; needs the application object for the program name.
QString commandLineHelp();

}  // namespace veltvpn::host
