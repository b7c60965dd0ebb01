// The command line of both programs, in the usual GNU form: short options ("-v", bundled as
// "-nv", a value as "-C DIR" or "-CDIR"), long options ("--verbose", a value as
// "--directory=DIR" or "--directory DIR"), and "--" ending the options. Each program describes
// its options in one table; adding an option is one entry, which also says in which of the
// program's modes (a rotation, a check ...) it may be used: the conflicts, the help and the
// tests that hold the manual page to the table all come from the entries.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"

namespace wall {

/// The exit status of a usage error (an unknown option, a missing value, a directory that
/// cannot be entered).
inline constexpr int usageExitStatus = 2;

/// What every program's command line can ask for, whatever its own options are.
struct CommonSettings {
  bool help = false;
  bool version = false;
  std::vector<std::string> directories;  ///< -C DIR, each entered in turn
};

/// A set of a program's modes, one bit each: each program names its own.
using Modes = unsigned;
/// Every mode of a program.
inline constexpr Modes everyMode = ~Modes{0};

/// One option of a program whose own settings are `Settings`.
template <class Settings>
struct Option {
  char shortName;              ///< the letter after "-", or 0 for none
  std::string_view longName;   ///< the name after "--"
  std::string_view valueName;  ///< the value's name in the usage text; empty: takes no value
  std::string_view help;       ///< one line for the usage text
  void (*apply)(Settings& settings, CommonSettings& common, const std::string& value);
  Modes modes = everyMode;  ///< the modes in which it may be used
  Modes selects = 0;        ///< the mode its use puts the program in, or 0
};

/// The name and value of one option as a table entry sees it, independent of `Settings`.
struct OptionName {
  char shortName;
  std::string_view longName;
  bool takesValue;
  Modes modes = everyMode;
  Modes selects = 0;
};

/// The names of `table`'s entries, in order.
template <class Settings>
std::vector<OptionName> namesOf(std::span<const Option<Settings>> table) {
  std::vector<OptionName> names;
  for (const Option<Settings>& option : table) {
    names.push_back({option.shortName, option.longName, !option.valueName.empty(), option.modes,
                     option.selects});
  }
  return names;
}

/// One option found on the command line: its index in the table and its value.
struct OptionUse {
  std::size_t index;
  std::string value;
};

/// The options found in `arguments` (without the program's name), in order; or, on the first
/// argument that is no option of `names` (an operand too), the one line that says what is wrong.
struct ParsedCommandLine {
  std::vector<OptionUse> uses;
  std::vector<std::string> operands;  ///< with `takesOperands`: the other arguments, in order
  std::string error;                  ///< empty when the whole command line was understood
};
/// With `takesOperands`, an argument that is no option (and every one after "--") is an operand.
ParsedCommandLine parseCommandLine(std::span<const OptionName> names,
                                   std::span<const std::string> arguments,
                                   bool takesOperands = false);

/// The usage text's option lines for `names` with their `helps`, aligned.
std::string optionLines(std::span<const OptionName> names,
                        std::span<const std::string_view> valueNames,
                        std::span<const std::string_view> helps);

/// The mode that `uses` put the program in: the highest of the modes their options select, or
/// `plain` when none selects one.
Modes selectedMode(std::span<const OptionName> names, std::span<const OptionUse> uses, Modes plain);

/// The first of `uses` whose option may not be used in `mode`, or nothing.
const OptionUse* firstOutsideMode(std::span<const OptionName> names,
                                  std::span<const OptionUse> uses, Modes mode);

/// The usage error of options that may not be used in the mode another of `uses` selects
/// ("option '--gallery' cannot be used with '--check'"), or nothing.
std::optional<std::string> modeConflict(std::span<const OptionName> names,
                                        std::span<const OptionUse> uses, Modes plain);

/// "--name" for an entry with a long name, "-x" for one without.
std::string optionShown(const OptionName& name);

/// Whether `name` is one of the options every program has (-h, -V, -C): their work is done by
/// actOnCommonSettings.
bool isCommonOption(const OptionName& name);

/// The command line that passes `uses` on to another program that takes the same options,
/// as "--name=value" or "--name", leaving out the options every program has.
std::vector<std::string> passedOn(std::span<const OptionName> names,
                                  std::span<const OptionUse> uses);

/// Reads `argv` against `table` into `settings` and `common`; gives the usage error's line, or
/// nothing when the whole command line was understood. With `operands`, the arguments that are
/// no options go there (without it, each is a usage error).
/// The options found go to `uses` when it is given, in order.
template <class Settings>
std::optional<std::string> readCommandLine(std::span<const Option<Settings>> table, int argc,
                                           char* const* argv, Settings& settings,
                                           CommonSettings& common,
                                           std::vector<std::string>* operands = nullptr,
                                           std::vector<OptionUse>* uses = nullptr) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  ParsedCommandLine parsed = parseCommandLine(namesOf(table), arguments, operands != nullptr);
  if (!parsed.error.empty()) return parsed.error;
  if (operands) *operands = std::move(parsed.operands);
  for (const OptionUse& use : parsed.uses) table[use.index].apply(settings, common, use.value);
  if (uses) *uses = std::move(parsed.uses);
  return std::nullopt;
}

/// The option lines of the usage text for the entries of `table` that may be used in one of
/// `modes`.
template <class Settings>
std::string optionLines(std::span<const Option<Settings>> table, Modes modes = everyMode) {
  std::vector<OptionName> names;
  std::vector<std::string_view> valueNames, helps;
  for (const Option<Settings>& option : table) {
    if ((option.modes & modes) == 0) continue;
    names.push_back({option.shortName, option.longName, !option.valueName.empty()});
    valueNames.push_back(option.valueName);
    helps.push_back(option.help);
  }
  return optionLines(names, valueNames, helps);
}

/// What a program does with the options every program has, before its own work: prints the
/// usage error, the help or the version, or enters the directories. Gives the exit status to end
/// with, or nothing when the program goes on (in the last directory entered). `changeDirectory`
/// enters a directory: no failure, or the host's failure (its words in `reason`).
std::optional<int> actOnCommonSettings(
    std::string_view program, const std::optional<std::string>& usageError,
    const CommonSettings& common, std::string_view usageText, std::string_view versionLine,
    const std::function<Failure(const std::string&)>& changeDirectory);

/// The -h, -V and -C entries that every program's table holds.
template <class Settings>
constexpr Option<Settings> helpOption{
    'h', "help", "", "show this help and exit",
    [](Settings&, CommonSettings& common, const std::string&) { common.help = true; }};
template <class Settings>
constexpr Option<Settings> versionOption{
    'V', "version", "", "show the program's name and version and exit",
    [](Settings&, CommonSettings& common, const std::string&) { common.version = true; }};
template <class Settings>
constexpr Option<Settings> directoryOption{
    'C', "directory", "DIR", "work in DIR instead of the current directory",
    [](Settings&, CommonSettings& common, const std::string& value) {
      common.directories.push_back(value);
    }};

}  // namespace wall
