// qvhost: the stand-in host program. `qvhost COMMAND ARGS...` runs one of the registered
// sub-commands (QvHostCommand.h); `qvhost` or `qvhost help` lists them.
#include <cstdio>
#include <cstring>

#include "host/QvHostCommand.h"

namespace {
int Usage(FILE* out) {
  std::fprintf(out, "usage: qvhost COMMAND [ARGS...]\n\ncommands:\n");
  for (const qvhost::HostCommand& c : qvhost::HostCommands()) std::fprintf(out, "  %-10s %s\n", c.name, c.help);
  std::fprintf(out, "\nThe module is QV_MODULE when set, else the one built with qvhost.\n");
  return out == stdout ? 0 : 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))
    return Usage(stdout);
  for (const qvhost::HostCommand& c : qvhost::HostCommands())
    if (!std::strcmp(c.name, argv[1])) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "qvhost: unknown command '%s'\n\n", argv[1]);
  return Usage(stderr);
}
