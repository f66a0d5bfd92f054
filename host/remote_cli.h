#pragma once

#include "command_line.h"

namespace veltvpn::host {

// Runs everything but the application itself: help, version, usage errors and the commands for the
// running instance, whose answers it prints. Needs no display. Returns the process's exit code.
int runCommandLine(int argc, char** argv, const CommandLine& line);

// A command's answer as the lines a person reads.
QString describeReply(const RemoteRequest& request, const RemoteReply& reply);

}  // namespace veltvpn::host
