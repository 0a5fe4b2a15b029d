// qvhost's sub-commands. Each command lives in a file of its own (host/cmd_NAME.cpp, compiled
// into the qvhost executable) and registers itself:
//
//     static int RunOpen(int argc, char** argv);   // argv[0] is the command's name
//     QV_HOST_COMMAND(open, "open FILE: open a document and dump what the host received", RunOpen);
//
// The function answers the process exit code. `qvhost` alone or `qvhost help` lists the commands.
#pragma once

#include <vector>

namespace qvhost {

struct HostCommand {
  const char* name;
  const char* help;
  int (*run)(int argc, char** argv);
};

bool RegisterHostCommand(const char* name, const char* help, int (*run)(int argc, char** argv));
// The commands in name order.
std::vector<HostCommand> HostCommands();

}  // namespace qvhost

#define QV_HOST_COMMAND(name, help, function) \
  static const bool qvHostCommand_##name = ::qvhost::RegisterHostCommand(#name, help, function)
