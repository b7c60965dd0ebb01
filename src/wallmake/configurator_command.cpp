#include "wallmake/configurator_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/command_line.h"
#include "core/fatal_stop.h"
#include "core/version.h"  // made by the build from cmake/version.h.in
#include "data/data_files.h"
#include "host/privileges.h"
#include "host/process.h"
#include "host/run.h"
#include "wallmake/configurator_options.h"
#include "wallmake/list_command.h"
#include "wallmake/menu.h"

namespace wall {
namespace {

std::string usageText() {
  return "Usage: wallmake [OPTION]...\n"
         "       wallmake [OPTION]... list\n"
         "       wallmake [OPTION]... add [--by-day] [--replace] NAME ANSI-FILE...\n"
         "       wallmake [OPTION]... import [--dry-run] [--replace] FOLDER\n"
         "       wallmake [OPTION]... remove NAME...\n"
         "With no command, writes Wallspin.cfg and adds screen sets to Wallspin.dat,\n"
         "in the current directory, by asking on the terminal. The commands keep\n"
         "Wallspin.dat without a terminal: list its sets; add a set (random, or --by-day\n"
         "from seven screens, Sunday first), each ANSI screen's .ASC or .BBS and .RIP\n"
         "twins found by its base name; import a folder's numbered screens\n"
         "(LOGON1.ANS...) as random sets and its weekday screens (NEWS-MON.ANS...) as\n"
         "by-day sets; remove sets by name.\n\n" +
         optionLines(configuratorOptions()) +
         "\nExit status: 0 after quitting from the menu or a command done, 1 with no\n"
         "terminal or for a command that cannot be done (nothing written), 2 for a usage\n"
         "error, 255 after Ctrl-C, otherwise the number of the failure.\n";
}

int usageError(const std::string& line) {
  std::fprintf(stderr, "wallmake: %s (see 'wallmake --help')\n", line.c_str());
  return usageExitStatus;
}

// "'--a'", "'--a' and '--b'", "'--a', '--b' and '--c'": the words joined as a sentence lists them.
std::string listed(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
    text += words[i];
  }
  return text;
}

// The usage error of an option that `mode` does not take, worded by the table: which commands
// it is for, or (for the menu) that such options need a command; or nothing.
std::optional<std::string> modeError(std::span<const OptionName> names,
                                     const std::vector<OptionUse>& uses, Modes mode) {
  const OptionUse* outside = firstOutsideMode(names, uses, mode);
  if (outside == nullptr) return std::nullopt;
  if (mode == Asking) {
    std::vector<std::string> needing;
    for (const OptionName& name : names) {
      if ((name.modes & Asking) == 0) needing.push_back("'" + optionShown(name) + "'");
    }
    return std::string(needing.size() == 1 ? "option " : "options ") + listed(needing) +
           (needing.size() == 1 ? " needs" : " need") + " a command";
  }
  const OptionName& name = names[outside->index];
  std::vector<std::string> commands;
  for (const ConfiguratorCommandName& command : configuratorCommands()) {
    if ((name.modes & command.mode) != 0) commands.emplace_back(command.name);
  }
  return "option '" + optionShown(name) + "' is for the command" +
         (commands.size() == 1 ? " " : "s ") + listed(commands);
}

// The command the operands name, or the usage error's status.
std::optional<int> readListCommand(const std::vector<std::string>& operands,
                                   const ConfiguratorSettings& settings,
                                   const std::vector<OptionUse>& uses, ListCommand& command) {
  const std::string& name = operands.front();
  const ConfiguratorCommandName* found = nullptr;
  std::string all;
  for (const ConfiguratorCommandName& candidate : configuratorCommands()) {
    if (candidate.name == name) found = &candidate;
    all += (all.empty() ? "" : ", ") + std::string(candidate.name);
  }
  if (found == nullptr) {
    return usageError("unknown command " + quoted(shownSafely(name)) + " (the commands: " + all +
                      ")");
  }
  if (std::optional<std::string> error =
          modeError(namesOf(configuratorOptions()), uses, found->mode)) {
    return usageError(*error);
  }
  command.kind = found->kind;
  command.byDay = settings.byDay;
  command.replace = settings.replace;
  command.dryRun = settings.dryRun;
  command.operands.assign(operands.begin() + 1, operands.end());
  return std::nullopt;
}

}  // namespace

int runConfiguratorCommand(FileHost& files, int argc, char* const* argv) {
  ConfiguratorSettings settings;
  CommonSettings common;
  std::vector<std::string> operands;
  std::vector<OptionUse> uses;
  BoardWay way;
  std::optional<std::string> error = readCommandLine<ConfiguratorSettings>(
      configuratorOptions(), argc, argv, settings, common, &operands, &uses);
  if (!error && operands.empty()) error = modeError(namesOf(configuratorOptions()), uses, Asking);
  if (std::optional<int> status = actOnCommonSettings(
          "wallmake", error, common, usageText(), "wallmake " + std::string(configuratorVersion),
          [&way](const std::string& directory) { return changeDirectory(way, directory); })) {
    return *status;
  }
  if (!operands.empty()) {
    ListCommand command;
    if (std::optional<int> status = readListCommand(operands, settings, uses, command)) {
      return *status;
    }
    return runProgram("wallmake", [&files, &way, &command] {
      actAsBoardOwner(way, {configFileName, listFileName});
      const Run run(files);
      int status = runListCommand(run, command, stdout, stderr);
      return std::fflush(stdout) == 0 ? status : 1;
    });
  }
  return runProgram("wallmake", [&files, &way] {
    actAsBoardOwner(way, {configFileName, listFileName});
    // A session's files may change between its questions: each is looked up afresh.
    const Run run(files);
    std::vector<std::string> notes;
    std::unique_ptr<Console> console = Console::setUp();
    if (!console->hasTerminal()) {
      // As under `su - bbs -c wallmake`, which starts the command with no terminal of its own.
      std::fputs(
          "wallmake: needs a terminal to ask its questions, and has none: start it from a "
          "terminal (su - bbs, then wallmake; or su - bbs -P -c wallmake), or keep the list "
          "without one: wallmake list, add, import, remove (see 'wallmake --help')\n",
          stderr);
      return 1;
    }
    int status = console->run([&] { return runConfigurator(run, *console, &notes); });
    // After the hand-back, below the frame.
    console.reset();
    for (const std::string& note : notes) std::fprintf(stderr, "wallmake: %s\n", note.c_str());
    return status;
  });
}

}  // namespace wall
