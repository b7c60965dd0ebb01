#include "wallspin/check.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/control_codes.h"
#include "core/fatal_stop.h"
#include "core/text.h"
#include "data/line_file.h"
#include "data/screen_list.h"
#include "data/site_config.h"
#include "data/source_probe.h"
#include "host/directory.h"
#include "host/drive_map.h"
#include "host/file_host.h"
#include "host/paths.h"
#include "wallspin/repeated_names.h"
#include "wallspin/rotation.h"
#include "wallspin/screen_names.h"
#include "wallspin/set_plan.h"

namespace wall {
namespace {

// A stored text as the report shows it, in double quotes: printable ASCII as it is, every other
// byte as \xHH, so that no byte of the list reaches a terminal as a control character.
std::string shown(std::string_view text) {
  return '"' + escapedToAscii(text) + '"';
}

// A host path as the report shows it.
std::string shownPath(const std::string& path) {
  return escapedToAscii(path);
}

// A source as the check reports it: where it stands, and for one found, whether its lines end
// in LF alone.
struct SourceStatus {
  VariantSource source;
  bool lineFeedsAlone = false;
};

// Whether `file` has a line feed without a carriage return before it, before its end-of-file
// mark.
bool hasLineFeedAlone(FileToRead& file) {
  char buffer[64 * 1024];
  // Kept outside the read loop so that a pair split between two blocks still counts as CR LF: a
  // carriage return as byte 65536 and its line feed as the first byte of the next block. Starting
  // at 0 makes a line feed at the very start of the file count as one alone.
  char previous = 0;
  for (;;) {
    Failure failure;
    std::ptrdiff_t n = file.read(buffer, sizeof buffer, failure);
    // The end of the file and a failed read both end the search with false, so a read error here
    // adds no complaint about line ends.
    if (n <= 0) return false;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      char c = buffer[i];
      if (c == control::endOfFileMark) return false;
      if (c == control::lineFeed && previous != control::carriageReturn) return true;
      previous = c;
    }
  }
}

SourceStatus statusOf(const Run& run, const Text& stored) {
  SourceStatus status;
  std::unique_ptr<FileToRead> file;
  status.source = lookUpSource(run, stored, &file);
  if (file) status.lineFeedsAlone = hasLineFeedAlone(*file);
  return status;
}

// takesNewFiles is true only together with exists; for a missing directory both are false, so a
// caller that tells the two failures apart tests exists first.
struct DirectoryStatus {
  bool exists = false;
  bool takesNewFiles = false;
};

DirectoryStatus directoryStatus(const Run& run, const std::string& path) {
  DirectoryStatus status;
  status.exists = run.files().entryStatus(path).kind == EntryKind::Directory;
  status.takesNewFiles = status.exists && run.files().directoryTakesNewFiles(path);
  return status;
}

// "1 triple", "2 triples".
std::string triples(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " triple" : " triples");
}

// An empty text gives false, as back() may not be called on it; config therefore handles an empty
// display directory apart from one that lacks its separator.
bool endsInSeparator(std::string_view text) {
  return !text.empty() && isPathSeparator(text.back());
}

// Indexed by the value of ScreenVariant, so the order must follow that enum. The labels are padded
// to five characters to keep the quoted paths of a triple in one column.
constexpr const char* variantLabels[] = {"ANSI ", "ASCII", "RIP  "};

// The label without its padding, for use inside a sentence: "RIP  " is cut at its first space to
// "RIP", while "ASCII" has no space, so find gives npos and substr keeps the whole word.
std::string variantWord(ScreenVariant variant) {
  std::string label = variantLabels[static_cast<int>(variant)];
  return label.substr(0, label.find(' '));
}

// "12:34:56.78".
std::string shownTime(const TimeOfDay& time) {
  // The usual form, such as 12:34:56.78, takes 11 characters and the terminating null, so 16 bytes
  // hold it; snprintf would cut off anything longer.
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", time.hours, time.minutes, time.seconds,
                time.hundredths);
  return text;
}

// Whether some triple of `set` holds a path other than NONE for `variant`: only then can a
// rotation install a screen of it.
bool namesSomeSource(const ListedSet& set, ScreenVariant variant) {
  auto index = static_cast<int>(variant);
  for (const ListedTriple& triple : set.triples) {
    // Paths past pathsRead were not read from the list, so they are left out and a triple cut
    // short speaks only for the variants it reached.
    if (index < triple.pathsRead && triple.paths.pathOf(variant) != noScreenPath) return true;
  }
  return false;
}

// The name a host path gives its entry in its directory: what follows its last separator.
std::string_view entryNameOf(std::string_view host) {
  std::size_t slash = host.find_last_of('/');
  return slash == std::string_view::npos ? host : host.substr(slash + 1);
}

// Whether `name` is looked up in its directory's names: "." and ".." and no name are not.
bool namesAnEntry(std::string_view name) {
  return !name.empty() && name != "." && name != "..";
}

// The sources' statuses a check keeps at most, so that a list of ever new paths does not grow
// it without end; past it they are looked at afresh, from the next set on.
constexpr std::size_t mostSourcesKept = 4096;

class Checker {
 public:
  Checker(const RotatorRun& run, const Clock& clock, std::FILE* out, const PickRules& picks)
      : run_(run), clock_(clock), out_(out), names_(run.names()), picks_(picks) {
    if (picks_.noRepeat) lastRun_ = loadLastChoices(run_);
    pickState_ = PickState{picks_, {}, lastRun_.choices};
    if (picks_.independent) pickState_.run.seedFromClock(clock_.timeOfDay());
  }

  void config(const SiteConfig& config) {
    config_ = config;
    line("Configuration (" + std::string(configFileName) + "): board " + shown(config.boardName) +
         ", sysop " + shown(config.sysopName));
    const Text& display = config.displayDirectory;
    if (names_.patterns != ScreenNames().patterns || !names_.preset.empty()) {
      line("  installed names: " + names_.described());
    }
    if (run_.drives().any()) line("  drives: " + shownPath(run_.drives().described()));
    ScreenVariant first = ScreenVariant::Ansi;
    while (!names_.installs(first)) first = static_cast<ScreenVariant>(static_cast<int>(first) + 1);
    std::string landing = run_.resolve(joinTexts({display, *names_.nameOf("LOGON", first)}));
    displayHost_ = parentDirectoryOf(landing);
    if (display.empty()) {
      line("  display directory " + shown(display) + ": the current directory");
    } else {
      line("  display directory " + shown(display) + ": " + shownPath(run_.resolve(display)));
    }
    if (!display.empty() && !endsInSeparator(display)) {
      std::string note =
          "the display directory does not end in a separator: the screens land "
          "beside it, as " +
          shownPath(landing) + " for a screen LOGON";
      if (directoryStatus(run_, run_.resolve(display)).exists) {
        Text meant = joinTexts({display, display.find('\\') != Text::npos ? "\\" : "/"});
        note += "; " + shown(meant) + " is probably meant (that directory exists)";
      }
      problem("  ", note);
    }
    directoryLine(displayHost_);
    if (!directories_.at(displayHost_).exists) driveHint(display, "  ");
    line("  random picks: " + picks_.described());
    if (picks_.noRepeat && !lastRun_.problem.empty()) {
      line("  note: " + shown(lastRun_.problem) + ": a rotation may repeat the last run's choices");
    }
  }

  /// Says that `file` has lines ending in LF alone, which are read as lines.
  void lineFeedNote(std::string_view file, const std::string& indent) {
    // Goes through line and not problem, so it adds nothing to the problem count and a board with
    // such files can still give the clean status.
    line(indent + "note: " + std::string(file) +
         " has lines ending in LF alone (as an editor on Linux saves them); they are read as "
         "lines, as CR LF is");
  }

  /// From now on remembers a screen a rotation would make only when `repeats` says that
  /// another screen of the list may match its name ignoring case (without, every one).
  void rememberOnly(std::optional<RepeatedNames> repeats) { repeats_ = std::move(repeats); }

  /// Gives `offer` the name of every screen a rotation could make for `set` (in its directory,
  /// once for each variant), as `destination` looks them up: more than it makes, never fewer.
  void offerScreenNames(const ListedSet& set, const RepeatedNames::Offer& offer) const {
    for (ScreenVariant variant : screenVariants) {
      std::optional<ScreenDestination> joined = installedDestination(
          config_.displayDirectory, names_, set.head.screenName, variant, run_.drives());
      if (!joined || joined->errorNumber != ErrorNumber::None) continue;
      const std::string host = hostPathFromStored(joined->path, run_.drives());
      const std::string_view name = entryNameOf(host);
      if (namesAnEntry(name)) offer(name);
    }
  }

  bool set(const ListedSet& set) {
    ++sets_;
    if (sources_.size() > mostSourcesKept) sources_.clear();
    std::string head = "Set " + std::to_string(sets_) + " at line " +
                       std::to_string(set.head.lineNumber) + ": " + shown(set.head.screenName) +
                       ", ";
    head += set.head.mode == RotationMode::ByDay ? "by the day of the week" : "random";
    head += " (mode line " + shown(set.head.modeLine) + ")";
    line(head);
    if (set.head.modeLine != "YES" && set.head.modeLine != "NO") {
      problem("  ", "the mode line is neither YES nor NO: the set is random");
    }
    if (set.head.mode == RotationMode::Random && !random(set)) return false;
    const ClockReading reading{clock_.timeOfDay(), clock_.dayOfWeek()};
    const SetPlan plan = planSet(
        {set, true}, {reading, config_.displayDirectory, names_, pickState_, run_.drives()});
    pickState_.run = plan.runAfter;
    if (set.head.mode == RotationMode::ByDay) byDay(set, plan);
    for (const ListedTriple& triple : set.triples) tripleLines(triple);
    if (set.tripleCount > set.triples.size()) {
      line("  " + triples(set.tripleCount - set.triples.size()) + " more, not listed");
    }
    for (const ListedTriple& triple : set.triples) {
      if (triple.pathsRead < 3) {
        problem("  ", "the triple at line " + std::to_string(triple.lineNumber) + " is cut short " +
                          (set.markerFound ? "by the set's marker" : "by the end of the list") +
                          ": it holds " + std::to_string(triple.pathsRead) + " of its 3 paths");
      }
    }
    if (!set.markerFound) {
      problem("  ", "no end-of-set marker: the list ends inside this set");
    }
    destinations(set);
    predict(set, plan, reading);
    return true;
  }

  int finish(bool stoppedEarly) {
    std::string summary = "Summary: " + std::to_string(sets_) +
                          (sets_ == 1 ? " set, " : " sets, ") + std::to_string(found_) +
                          " sources found, " + std::to_string(noFile_) + " naming no file, " +
                          std::to_string(none_) + " NONE; " + std::to_string(problems_) +
                          (problems_ == 1 ? " other problem" : " other problems");
    if (notInstalled_ > 0) summary += "; " + std::to_string(notInstalled_) + " not installed";
    if (stoppedEarly) summary += "; a rotation stops at the malformed count";
    line(summary);
    if (stopNumber_ != 0) {
      line("A rotation stops at set " + std::to_string(stopSet_) + " with error " +
           std::to_string(stopNumber_) + " (its exit status).");
    } else {
      line("A rotation ends with exit status 0.");
    }
    // Sources that are not installed do not count against the board here; unreadable sources do,
    // as they are added to noFile_.
    return noFile_ == 0 && problems_ == 0 ? checkCleanStatus : checkProblemStatus;
  }

 private:
  // The count and choices of a random set; false when a rotation would stop here.
  bool random(const ListedSet& set) {
    if (set.count.malformed) {
      // An earlier set may already have stopped the rotation while the check went on reading; that
      // first stop is the one the summary must name.
      if (stopNumber_ == 0) {
        stopNumber_ = numberOf(ErrorNumber::MalformedNumber);
        stopSet_ = sets_;
      }
      line("  count line " + std::to_string(set.count.lineNumber) + ": " + shown(set.count.line));
      problem("  ", "the count line " + std::to_string(set.count.lineNumber) +
                        " holds no whole number: a rotation stops here with error 106, and the "
                        "sets after it are not read");
      return false;
    }
    std::string count = set.count.present ? "  count line " + std::to_string(set.count.lineNumber) +
                                                ": " + shown(set.count.line)
                                          : "  no count line (the list ends): read as 0";
    // The number of choices is one more than the count: a count of 1 gives 2 choices, 0 gives 1
    // and -1 gives none. A missing count line reads as 0, so it still leaves one choice.
    line(count + ", " + std::to_string(set.count.choices()) +
         (set.count.choices() == 1 ? " choice" : " choices"));
    if (!set.count.present) {
      problem("  ", "the list ends before the count line");
    }
    // Returns before the cast below, where a negative number of choices would turn into a huge
    // unsigned one. The result is true because a set without choices does not keep a rotation from
    // reading on.
    if (set.count.choices() < 1) {
      line("  no choice: nothing is installed");
      if (set.tripleCount > 0) {
        problem("  ", "the count gives no choice, but the set holds " + triples(set.tripleCount));
      }
      return true;
    }
    compareTriples(set, static_cast<std::uint64_t>(set.count.choices()),
                   "the count says " + std::to_string(set.count.choices()));
    return true;
  }

  void byDay(const ListedSet& set, const SetPlan& plan) {
    auto today = static_cast<std::size_t>(plan.pick - 1);
    std::string takes =
        "  today (" + std::string(DayNames[today]) + ") takes triple " + std::to_string(plan.pick);
    const ScreenChoice& choice = plan.choice;
    if (today >= set.triples.size() || set.triples[today].pathsRead < 3) {
      takes += ", which the set does not hold whole: installs " + shown(choice.ansiPath) + ", " +
               shown(choice.asciiPath) + ", " + shown(choice.ripPath);
    }
    line(takes);
    compareTriples(set, 7, "a set by the day of the week needs 7");
  }

  // Compares the full tripleCount, not the stored list, with the number the mode calls for. A
  // count line of "2" wants 3 triples, so a set with 1 is short; a count line of "0" wants 1, so a
  // set with 3 has 2 extra. Equal numbers print nothing.
  void compareTriples(const ListedSet& set, std::uint64_t wanted, const std::string& why) {
    if (set.tripleCount < wanted) {
      problem("  ", "the set holds " + triples(set.tripleCount) + "; " + why +
                        (set.markerFound ? ": cut short by its marker" : ": the list ends"));
    } else if (set.tripleCount > wanted) {
      problem("  ", "the set holds " + triples(set.tripleCount) + "; " + why + ": " +
                        std::to_string(set.tripleCount - wanted) + " extra never chosen");
    }
  }

  void tripleLines(const ListedTriple& triple) {
    line("  triple at line " + std::to_string(triple.lineNumber) + ":");
    for (ScreenVariant variant : screenVariants) {
      auto index = static_cast<int>(variant);
      // A triple cut short has no paths from here on; the lines printed end where the list did,
      // and the unread paths enter no total.
      if (index >= triple.pathsRead) break;
      sourceLine(variant, triple.paths.pathOf(variant));
    }
  }

  void sourceLine(ScreenVariant variant, const Text& stored) {
    const char* const* labels = variantLabels;
    if (!names_.installs(variant) && stored != noScreenPath) {
      ++notInstalled_;
      line("    " + std::string(labels[static_cast<int>(variant)]) + " " + shown(stored) +
           ": not installed (the installed names have no such screen)");
      return;
    }
    const SourceStatus& status = sourceStatus(stored);
    std::string text =
        "    " + std::string(labels[static_cast<int>(variant)]) + " " + shown(stored) + ": ";
    switch (status.source.state) {
      case SourceState::None:
        ++none_;
        line(text + "NONE");
        return;
      case SourceState::Found:
        ++found_;
        line(text + "names " + shownPath(status.source.resolved));
        if (status.lineFeedsAlone) {
          problem("      ",
                  "its lines end in LF alone: callers' terminals may draw it as a "
                  "staircase (the rotation copies such bytes as they are)");
        }
        return;
      case SourceState::Missing:
        ++noFile_;
        line(text + "names no file (" + status.source.why + ")");
        if (equalIgnoringAsciiCase(stored, noScreenPath)) {
          line("      NONE means no screen only in capitals: this " + shown(stored) +
               " is taken as a file's name; write NONE");
        }
        driveHint(stored, "      ");
        return;
      case SourceState::Unreadable:
        ++noFile_;
        line(text + "names " + shownPath(status.source.resolved) + ", which cannot be read (" +
             status.source.why + ")");
        return;
    }
  }

  void destinations(const ListedSet& set) {
    std::string text = "  screens:";
    std::string directory;
    std::string refused;
    for (ScreenVariant variant : screenVariants) {
      // A variant whose every source is NONE never gets a screen.
      if (!namesSomeSource(set, variant)) continue;
      std::optional<ScreenDestination> joined = installedDestination(
          config_.displayDirectory, names_, set.head.screenName, variant, run_.drives());
      if (!joined) continue;
      if (joined->errorNumber != ErrorNumber::None) {
        const std::string words = joined->refusal == DestinationRefusal::LeavesDisplayDirectory
                                      ? std::string("would leave the display directory")
                                      : std::string(refusalWords(joined->refusal));
        refused = words + ": a rotation that installs it stops with error " +
                  std::to_string(numberOf(joined->errorNumber));
        continue;
      }
      bool exists = false;
      std::string host = destination(joined->path, exists);
      text += " " + shownPath(host) + (exists ? "" : " (new)");
      directory = parentDirectoryOf(host);
    }
    if (!directory.empty()) line(text);
    if (!refused.empty()) problem("  ", "the name of a screen of this set " + refused);
    if (directory.empty()) return;
    if (directory != displayHost_) {
      line("  into " + shownPath(directory) + ", not the display directory");
      directoryLine(directory);
    }
  }

  // What a rotation run now does with the set, step by step as it installs a choice: the
  // triple it takes, each screen it installs and from which file, each source it skips, and
  // where it stops. Nothing after a stop is rotated, so nothing is said of it.
  void predict(const ListedSet& set, const SetPlan& plan, const ClockReading& reading) {
    if (stopNumber_ != 0) {
      line("  not rotated: a rotation stops before this set");
      return;
    }
    if (set.head.mode == RotationMode::Random) {
      if (plan.pick == 0) return;
      if (picks_.independent || picks_.noRepeat) {
        rulesPick(set, plan);
        return;
      }
      // One choice is no choice: the report stays the same from run to run.
      if (set.count.choices() > 1) {
        line("  a rotation at " + shownTime(reading.time) + " takes triple " +
             std::to_string(plan.pick) + " (another time of day may take another)");
      }
    }
    if (plan.sharedFile) {
      problem("  ", "two variants of the set would be the one file " + shown(*plan.sharedFile));
      stopHere(sharedFileError, "two of its variants would be the one file");
      return;
    }
    for (const PlanStep& step : plan.steps) {
      if (step.kind != StepKind::Install) continue;
      const Text& stored = step.source;
      const VariantSource& source = sourceStatus(stored).source;
      if (source.state != SourceState::Found) {
        // An empty path (a triple cut short) names nothing, as NONE does; it is not warned of.
        if (!stored.empty()) {
          line("  skips the " + variantWord(step.variant) + " source " + shown(stored) + " (" +
               source.why + ")");
        }
        continue;
      }
      const ScreenDestination& joined = step.destination;
      if (joined.errorNumber != ErrorNumber::None) {
        stopHere(joined.errorNumber,
                 "the name of its screen " + std::string(refusalWords(joined.refusal)));
        return;
      }
      bool exists = false;
      std::string host = destination(joined.path, exists, true);
      std::string directory = parentDirectoryOf(host);
      directoryLine(directory);
      const DirectoryStatus& status = directories_.at(directory);
      if (!status.exists) {
        stopHere(ErrorNumber::PathNotFound,
                 "the directory " + shownPath(directory) + " does not exist");
        return;
      }
      if (!status.takesNewFiles) {
        stopHere(ErrorNumber::AccessDenied,
                 "the directory " + shownPath(directory) + " does not take new files");
        return;
      }
      line("  installs " + shownSafely(host) + " from " + shownSafely(source.resolved));
    }
  }

  void stopHere(ErrorNumber number, const std::string& why) {
    stopNumber_ = numberOf(number);
    stopSet_ = sets_;
    line("  a rotation stops here with error " + std::to_string(stopNumber_) + " (" + why +
         "): the sets after it are not rotated");
  }

  const SourceStatus& sourceStatus(const Text& stored) {
    auto found = sources_.find(stored);
    if (found == sources_.end()) found = sources_.emplace(stored, statusOf(run_, stored)).first;
    return found->second;
  }

  // A stored path on a drive that --drive does not map, which names nothing here: said once
  // for each letter, with what the path became and the option that maps the letter.
  void driveHint(std::string_view stored, const std::string& indent) {
    if (stored.size() < 2 || stored[1] != ':') return;
    char letter = stored[0];
    letter = upperAscii(letter);
    if (letter < 'A' || letter > 'Z') return;
    if (!run_.drives().directoryOf(letter).empty()) return;
    if (!drivesHinted_.insert(letter).second) return;
    std::string drive = std::string(1, letter);
    line(indent + "hint: " + shown(stored) + " is on drive " + drive +
         ":, which --drive does not map, and is read as " +
         shownPath(hostPathFromStored(stored, run_.drives())) + "; if the board's " + drive +
         ": drive is a directory here (as under a DOS emulator), run with --drive " + drive +
         "=DIR");
  }

  // The host path of the destination `stored`, as resolveHostPath gives it, and whether it
  // exists. The names of each directory are read once, not for every screen of a long list.
  // With `creates`, a destination that does not exist is taken in as made, since a rotation
  // makes it: a later screen whose name matches it ignoring case replaces it.
  std::string destination(const Text& stored, bool& exists, bool creates = false) {
    std::string host = hostPathFromStored(stored, run_.drives());
    std::string name(entryNameOf(host));
    if (!namesAnEntry(name)) {
      std::string resolved = run_.resolve(stored);
      exists = run_.files().entryExists(resolved);
      return resolved;
    }
    std::string storedDirectory = host.substr(0, host.size() - name.size());
    auto known = resolvedDirectories_.find(storedDirectory);
    if (known == resolvedDirectories_.end()) {
      known = resolvedDirectories_.emplace(storedDirectory, run_.resolve(storedDirectory)).first;
    }
    std::string directory = known->second;
    auto names = directoryNames_.find(directory);
    if (names == directoryNames_.end()) {
      names = directoryNames_
                  .emplace(directory, run_.files().namesIn(directory.empty() ? "." : directory))
                  .first;
    }
    std::optional<std::string> entry = names->second.entryFor(name);
    exists = entry.has_value();
    if (entry) name = *entry;
    // A name that no other screen of the list matches ignoring case is never looked up again.
    if (!exists && creates && (!repeats_ || repeats_->mayRepeat(name))) names->second.add(name);
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory + name;
  }

  // Whether `directory` exists and takes new files, said once for each directory.
  void directoryLine(const std::string& directory) {
    auto known = directories_.find(directory);
    if (known != directories_.end()) return;
    DirectoryStatus status = directoryStatus(run_, directory);
    directories_.emplace(directory, status);
    if (!status.exists) {
      problem("  ", "the directory " + shownPath(directory) + " does not exist");
      return;
    }
    if (!status.takesNewFiles) {
      problem("  ", "the directory " + shownPath(directory) +
                        " does not take new files (each screen is made beside the old one)");
      return;
    }
    line("  the directory " + shownPath(directory) + " exists and takes new files");
  }

  // Under the rules asked for, a pick depends on the sets before it or on the last run: what
  // may be taken is said, not which.
  void rulesPick(const ListedSet& set, const SetPlan& plan) {
    if (set.count.choices() < 2) return;
    std::string text = "  a rotation takes one of " + triples(plan.allowed.size());
    if (plan.avoidedPick != 0) {
      text += ", not triple " + std::to_string(plan.avoidedPick) + " (the last run's)";
    }
    line(text + " (" + (picks_.independent ? "independent picks" : "seeded from the clock") + ")");
  }

  // The one place that raises problems_, so the total in the summary matches the "problem:" lines
  // printed.
  void problem(const std::string& indent, const std::string& text) {
    ++problems_;
    line(indent + "problem: " + text);
  }

  void line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
  }

  const Run& run_;
  const Clock& clock_;
  std::FILE* out_;
  const ScreenNames& names_;
  const PickRules& picks_;
  LoadedLastChoices lastRun_;
  PickState pickState_;
  SiteConfig config_;
  std::string displayHost_;
  std::unordered_map<Text, SourceStatus> sources_;
  std::unordered_map<std::string, DirectoryStatus> directories_;
  std::unordered_map<std::string, std::string> resolvedDirectories_;
  std::unordered_map<std::string, DirectoryNames> directoryNames_;
  std::uint64_t sets_ = 0;
  std::uint64_t found_ = 0;
  std::uint64_t noFile_ = 0;
  std::uint64_t none_ = 0;
  std::uint64_t notInstalled_ = 0;
  std::uint64_t problems_ = 0;
  int stopNumber_ = 0;         ///< the error a rotation stops with; 0 while it does not
  std::uint64_t stopSet_ = 0;  ///< the set it stops at
  std::set<char> drivesHinted_;
  std::optional<RepeatedNames> repeats_;  ///< empty: every screen made is remembered
};

// Reads the list that `list` has open once more from its start, through a reader of its own,
// and gives `offer` the names of the screens of every set a check reads. False when the file
// now under the list's name is not the one `list` holds open (a new version put in place
// meanwhile, or a host that cannot tell): the sets read then could differ from those checked.
// Held open by `list`, the file cannot be replaced by another of the same identity.
bool offerScreenNames(const Run& run, const LineReader& list, const Checker& checker,
                      const RepeatedNames::Offer& offer) {
  LineReader again(run);
  again.assign(listFileName, LineEnds::DataFile);
  if (again.openForReading()) return false;
  if (list.identity() == FileIdentity{} || again.identity() != list.identity()) return false;
  ScreenListReader sets(again);
  while (!sets.atEnd()) {
    ListedSet set = readListedSet(sets, 0);
    if (set.head.mode == RotationMode::Random && set.count.malformed) break;
    checker.offerScreenNames(set, offer);
  }
  again.close();
  return true;
}

// The view need not end in a null, so its length is passed as the precision. The status is
// returned so that a caller can report and leave in one statement.
int reportMissingFile(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  return checkProblemStatus;
}

}  // namespace

int runCheck(const RotatorRun& run, const Clock& clock, std::FILE* out, const PickRules& picks,
             std::size_t repeatFilterBytes) {
  Checker checker(run, clock, out, picks);
  std::optional<LoadedSiteConfig> loaded = loadSiteConfig(run);
  if (!loaded) return reportMissingFile(missingConfigMessage);
  checker.config(loaded->config);
  if (loaded->metLoneLineFeed) checker.lineFeedNote(configFileName, "  ");
  LineReader list(run);
  list.assign(listFileName, LineEnds::DataFile);
  if (list.openForReading()) return reportMissingFile(missingListMessage);
  // The screens a rotation would make whose names no other screen of the list matches
  // ignoring case need not be remembered: found first, in passes over the same file.
  checker.rememberOnly(RepeatedNames::search(
      [&](const RepeatedNames::Offer& offer) {
        return offerScreenNames(run, list, checker, offer);
      },
      repeatFilterBytes));
  bool stoppedEarly = false;
  ScreenListReader sets(list);
  while (!stoppedEarly && !sets.atEnd()) {
    if (!checker.set(readListedSet(sets))) stoppedEarly = true;
  }
  if (list.metLoneLineFeed()) checker.lineFeedNote(listFileName, "");
  list.close();
  int status = checker.finish(stoppedEarly);
  if (stoppedEarly) return checkProblemStatus;
  return status;
}

}  // namespace wall
