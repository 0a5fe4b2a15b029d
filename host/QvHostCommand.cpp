// The table of qvhost's sub-commands.
#include "host/QvHostCommand.h"

#include <algorithm>
#include <cstring>

namespace qvhost {

namespace {
std::vector<HostCommand>& Table() {
  // Built on first use, because QV_HOST_COMMAND registers from static initialisers whose order
  // across files is not fixed.
  static std::vector<HostCommand> table;
  return table;
}
}  // namespace

bool RegisterHostCommand(const char* name, const char* help, int (*run)(int argc, char** argv)) {
  // Only the pointers are stored, so both texts must outlive the table.
  Table().push_back(HostCommand{name, help, run});
  return true;
}

std::vector<HostCommand> HostCommands() {
  std::vector<HostCommand> commands = Table();
  std::sort(commands.begin(), commands.end(),
            [](const HostCommand& a, const HostCommand& b) { return std::strcmp(a.name, b.name) < 0; });
  return commands;
}

}  // namespace qvhost
