#include "core/command_line.h"

#include <algorithm>
#include <cstring>

#include "core/fatal_stop.h"
#include "core/text.h"

namespace wall {
namespace {

const OptionName* findLong(std::span<const OptionName> names, std::string_view name,
                           std::size_t& index) {
  for (index = 0; index < names.size(); ++index) {
    if (names[index].longName == name) return &names[index];
  }
  return nullptr;
}

const OptionName* findShort(std::span<const OptionName> names, char letter, std::size_t& index) {
  for (index = 0; index < names.size(); ++index) {
    if (names[index].shortName != 0 && names[index].shortName == letter) return &names[index];
  }
  return nullptr;
}

}  // namespace

ParsedCommandLine parseCommandLine(std::span<const OptionName> names,
                                   std::span<const std::string> arguments, bool takesOperands) {
  ParsedCommandLine parsed;
  auto fail = [&](std::string line) {
    parsed.uses.clear();
    parsed.operands.clear();
    parsed.error = std::move(line);
    return parsed;
  };
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (argument == "--") {
      if (takesOperands) {
        parsed.operands.insert(parsed.operands.end(),
                               arguments.begin() + static_cast<std::ptrdiff_t>(at + 1),
                               arguments.end());
        break;
      }
      // Whatever follows "--" is an operand, which the program takes none of.
      if (at + 1 < arguments.size()) {
        return fail("unexpected argument " + quoted(arguments[at + 1]));
      }
      break;
    }
    if (argument.starts_with("--")) {
      std::string_view body = std::string_view(argument).substr(2);
      std::size_t equals = body.find('=');
      std::string_view name = body.substr(0, equals);
      std::size_t index = 0;
      const OptionName* option = findLong(names, name, index);
      if (!option) return fail("unknown option " + quoted("--" + std::string(name)));
      if (!option->takesValue) {
        if (equals != std::string_view::npos) {
          return fail("option " + quoted("--" + std::string(name)) + " takes no value");
        }
        parsed.uses.push_back({index, ""});
        continue;
      }
      if (equals != std::string_view::npos) {
        parsed.uses.push_back({index, std::string(body.substr(equals + 1))});
        continue;
      }
      if (at + 1 == arguments.size()) {
        return fail("option " + quoted("--" + std::string(name)) + " needs a value");
      }
      parsed.uses.push_back({index, arguments[++at]});
      continue;
    }
    if (argument.size() < 2 || argument[0] != '-') {
      if (takesOperands) {
        parsed.operands.push_back(argument);
        continue;
      }
      return fail("unexpected argument " + quoted(argument));
    }
    // One or more bundled letters; a letter that takes a value takes the rest of the argument,
    // or the next argument when nothing is left.
    for (std::size_t letter = 1; letter < argument.size(); ++letter) {
      std::size_t index = 0;
      const OptionName* option = findShort(names, argument[letter], index);
      if (!option) return fail("unknown option " + quoted(std::string("-") + argument[letter]));
      if (!option->takesValue) {
        parsed.uses.push_back({index, ""});
        continue;
      }
      if (letter + 1 < argument.size()) {
        parsed.uses.push_back({index, argument.substr(letter + 1)});
        break;
      }
      if (at + 1 == arguments.size()) {
        return fail("option " + quoted(std::string("-") + argument[letter]) + " needs a value");
      }
      parsed.uses.push_back({index, arguments[++at]});
      break;
    }
  }
  return parsed;
}

std::string optionLines(std::span<const OptionName> names,
                        std::span<const std::string_view> valueNames,
                        std::span<const std::string_view> helps) {
  std::vector<std::string> lefts;
  std::size_t width = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string left = "  ";
    left += names[i].shortName ? std::string("-") + names[i].shortName + ", " : "    ";
    left += "--" + std::string(names[i].longName);
    if (names[i].takesValue) left += "=" + std::string(valueNames[i]);
    width = std::max(width, left.size());
    lefts.push_back(std::move(left));
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += lefts[i] + std::string(width + 2 - lefts[i].size(), ' ') + std::string(helps[i]) + "\n";
  }
  return text;
}

Modes selectedMode(std::span<const OptionName> names, std::span<const OptionUse> uses,
                   Modes plain) {
  Modes mode = 0;
  for (const OptionUse& use : uses) mode = std::max(mode, names[use.index].selects);
  return mode == 0 ? plain : mode;
}

const OptionUse* firstOutsideMode(std::span<const OptionName> names,
                                  std::span<const OptionUse> uses, Modes mode) {
  for (const OptionUse& use : uses) {
    if ((names[use.index].modes & mode) == 0) return &use;
  }
  return nullptr;
}

std::optional<std::string> modeConflict(std::span<const OptionName> names,
                                        std::span<const OptionUse> uses, Modes plain) {
  const Modes mode = selectedMode(names, uses, plain);
  const OptionUse* outside = firstOutsideMode(names, uses, mode);
  if (outside == nullptr) return std::nullopt;
  for (const OptionUse& use : uses) {
    if (names[use.index].selects != mode) continue;
    return "option '" + optionShown(names[use.index]) + "' cannot be used with '" +
           optionShown(names[outside->index]) + "'";
  }
  return "option '" + optionShown(names[outside->index]) + "' cannot be used here";
}

std::string optionShown(const OptionName& name) {
  if (name.longName.empty()) return std::string{'-', name.shortName};
  return "--" + std::string(name.longName);
}

bool isCommonOption(const OptionName& name) {
  return name.longName == "help" || name.longName == "version" || name.longName == "directory";
}

std::vector<std::string> passedOn(std::span<const OptionName> names,
                                  std::span<const OptionUse> uses) {
  std::vector<std::string> arguments;
  for (const OptionUse& use : uses) {
    const OptionName& name = names[use.index];
    if (isCommonOption(name)) continue;
    arguments.push_back(optionShown(name) + (name.takesValue ? "=" + use.value : ""));
  }
  return arguments;
}

std::optional<int> actOnCommonSettings(
    std::string_view program, const std::optional<std::string>& usageError,
    const CommonSettings& common, std::string_view usageText, std::string_view versionLine,
    const std::function<Failure(const std::string&)>& changeDirectory) {
  std::string name(program);
  if (usageError) {
    std::fprintf(stderr, "%s: %s (see '%s --help')\n", name.c_str(),
                 shownSafely(*usageError).c_str(), name.c_str());
    return usageExitStatus;
  }
  if (common.help) {
    std::fwrite(usageText.data(), 1, usageText.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (common.version) {
    std::printf("%.*s\n", static_cast<int>(versionLine.size()), versionLine.data());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  for (const std::string& directory : common.directories) {
    if (Failure failure = changeDirectory(directory)) {
      std::fprintf(stderr, "%s: cannot work in directory '%s': %s\n", name.c_str(),
                   shownSafely(directory).c_str(), shownSafely(failure.reason).c_str());
      return usageExitStatus;
    }
  }
  return std::nullopt;
}

}  // namespace wall
