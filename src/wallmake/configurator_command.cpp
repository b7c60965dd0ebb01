#include "wallmake/configurator_command.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "core/command_line.h"
#include "core/fatal_stop.h"
#include "core/version.h"  // made by the build from cmake/version.h.in
#include "data/data_files.h"
#include "host/privileges.h"
#include "host/process.h"
#include "wallmake/menu.h"

namespace wall {
namespace {

struct ConfiguratorSettings {};

constexpr std::array<Option<ConfiguratorSettings>, 3> options = {
    directoryOption<ConfiguratorSettings>,
    helpOption<ConfiguratorSettings>,
    versionOption<ConfiguratorSettings>,
};

std::string usageText() {
  return "Usage: wallmake [OPTION]...\n"
         "Writes Wallspin.cfg and adds screen sets to Wallspin.dat, in the current directory,\n"
         "by asking on the terminal.\n\n" +
         optionLines<ConfiguratorSettings>(options) +
         "\nExit status: 0 after quitting from the menu, 1 with no terminal, 2 for a usage\n"
         "error, 255 after Ctrl-C, otherwise the number of the failure.\n";
}

}  // namespace

int runConfiguratorCommand(int argc, char* const* argv) {
  ConfiguratorSettings settings;
  CommonSettings common;
  std::optional<std::string> error =
      readCommandLine<ConfiguratorSettings>(options, argc, argv, settings, common);
  if (std::optional<int> status =
          actOnCommonSettings("wallmake", error, common, usageText(),
                              "wallmake " + std::string(configuratorVersion), changeDirectory)) {
    return *status;
  }
  return runProgram("wallmake", [] {
    actAsBoardOwner({configFileName, listFileName});
    std::unique_ptr<Console> console = Console::setUp();
    if (!console->hasTerminal()) {
      std::fputs("wallmake: needs a terminal to ask its questions\n", stderr);
      return 1;
    }
    return console->run([&console] { return runConfigurator(*console); });
  });
}

}  // namespace wall
