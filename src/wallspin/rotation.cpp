#include "wallspin/rotation.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "data/last_choices.h"
#include "data/line_file.h"
#include "data/screen_list.h"
#include "data/site_config.h"
#include "host/file_host.h"
#include "host/paths.h"
#include "wallspin/pick_rules.h"
#include "wallspin/random_generator.h"
#include "wallspin/rotator_title.h"
#include "wallspin/screen_destination.h"
#include "wallspin/set_plan.h"
#include "wallspin/source_warning.h"

namespace wall {
namespace {

constexpr int reportColor = 9;         // light blue
constexpr int missingFileColor = 140;  // light red, blinking

// Shows a missing-file message; unless standard error is the terminal that shows the screen, the
// message goes to standard error as well, where a scheduler mails it or a redirection keeps it.
// kept: see doc/COMPATIBILITY.md, "A missing data file is no error".
int reportMissing(Console& console, std::string_view message) {
  console.goTo(8, 14);
  console.setColor(missingFileColor);
  console.writeLine(message);
  if (!console.drawsOn(StandardStream::Error)) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }
  return 0;
}

// The clock as a set needs it: the day for a set by the day of the week, the time of day for a
// random one.
ClockReading readClock(const Clock& clock, RotationMode mode) {
  ClockReading reading;
  if (mode == RotationMode::ByDay) {
    reading.dayOfWeek = clock.dayOfWeek();
  } else {
    reading.time = clock.timeOfDay();
  }
  return reading;
}

// Reads triples of the set until `wanted` have been read or the set ends; unless `keepAll`,
// only the last one read is kept in `set`, the others counted in `passedOver`, so that memory
// stays flat however many choices a set has.
void readTriples(ScreenListReader& list, ListedSet& set, std::size_t& passedOver,
                 std::size_t wanted, bool keepAll) {
  while (passedOver + set.triples.size() < wanted && !list.setEnded()) {
    ListedTriple triple = list.readTriple();
    if (triple.pathsRead == 0) break;
    if (!keepAll && !set.triples.empty()) {
      set.triples.clear();
      ++passedOver;
    }
    set.triples.push_back(std::move(triple));
  }
  set.markerFound = list.markerMet();
}

// Reads the next set as far as its plan needs, and plans it.
SetPlan readAndPlanSet(ScreenListReader& list, ListedSet& set, const Clock& clock,
                       const SiteConfig& config, const ScreenNames& names, const PickState& picks,
                       const DriveMap& drives) {
  set.head = list.readHead();
  RunAtSet run{readClock(clock, set.head.mode), config.displayDirectory, names, picks, drives};
  if (set.head.mode == RotationMode::Random) {
    set.count.present = true;
    set.count.count = list.readCountOrStop();
  }
  SetPlan plan = planSet({set, false}, run);
  if (plan.decided()) return plan;
  std::size_t passedOver = 0;
  readTriples(list, set, passedOver, plan.triplesWanted, plan.keepsEveryTriple);
  return planSet({set, list.setEnded(), passedOver}, run);
}

// The last component of a destination as joined.
std::string_view lastComponent(std::string_view path) {
  std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Whether a source that could not be opened might be opened once the waiting screens are in
// place: it may be one of them, not yet named (its name is a waiting one's, ignoring case as the
// case rule does), a link that leads to one, or it wanted a descriptor that the batch holds.
// Any other failure (a misspelt path) is the same after a commit, so none is made for it.
bool batchMayAnswer(const Run& run, const Text& source, ErrorNumber error,
                    const CommitBatch& batch) {
  if (error == ErrorNumber::TooManyOpenFiles) return true;
  std::string path = run.resolve(source);
  return batch.holdsNameLike(lastComponent(path)) || run.files().isLink(path);
}

// A source is read as it would be had every screen before it been put in place at once: one
// that a waiting screen replaces, or one that the batch may answer (batchMayAnswer), is opened
// again once they are in place.
Failure openSource(const Run& run, LineReader& from, const Text& source, CommitBatch& batch) {
  Failure failure = from.openForReading();
  if (batch.empty()) return failure;
  if (!failure && !batch.replaces(from.identity())) return failure;
  if (failure && !batchMayAnswer(run, source, failure.number, batch)) return failure;
  batch.commit();
  return from.openForReading();
}

}  // namespace

void RunFaults::count(const Failure& failure, std::string_view words) {
  switch (failure.number) {
    case ErrorNumber::TooManyOpenFiles:
    case ErrorNumber::WriteFault:
    case ErrorNumber::ReadFault:
    case ErrorNumber::GeneralFailure:
      break;
    default:
      return;
  }
  if (skipped++ == 0) {
    first = failure.number;
    firstWords = words;
  }
}

namespace {

// Counts a source skipped for `failure` in `faults` when it is a fault of the run.
void countFault(RunFaults& faults, const Failure& failure, std::string_view screenName,
                const PlanStep& step) {
  faults.count(failure, skippedSourceWords(screenName, step.variant, step.source, failure.words()));
}

// Carries out one step that installs a screen: opens its source (warning of one that cannot be
// opened, which is passed over), stops at a refused destination, and copies the source to it
// through `batch`.
void installStep(Console& console, std::string_view screenName, const PlanStep& step,
                 const Run& run, CommitBatch& batch, const InstalledScreen& installed,
                 const WarningLine& warn, RunFaults& faults) {
  const Text& source = step.source;
  LineReader from(run);
  from.assign(source);
  if (Failure failure = openSource(run, from, source, batch)) {
    if (!source.empty()) {
      warnOf(console, warn,
             skippedSourceWarning(screenName, step.variant, source, failure.words()));
    }
    countFault(faults, failure, screenName, step);
    return;
  }
  const ScreenDestination& destination = step.destination;
  if (destination.errorNumber != ErrorNumber::None) {
    fatalStop(destination.errorNumber, "cannot install screen " + shownSafely(screenName) +
                                           ": its name " +
                                           std::string(refusalWords(destination.refusal)));
  }
  // A waiting new screen whose name this one matches ignoring case is the file the case
  // rule would replace once it is named: it is put in place first.
  if (batch.holdsNameLike(lastComponent(destination.path))) batch.commit();
  LineWriter to(run);
  to.assign(destination.path);
  if (Failure held = to.createUnlessHeld()) {
    // Another process holds the installed screen (a lease) past the wait: it stays as it is,
    // and the rotation goes on.
    warnOf(console, warn, keptScreenWarning(screenName, step.variant, held.words()));
    from.close();
    return;
  }
  from.copyLinesTo(to);
  from.close();
  to.closeInto(batch);
  if (installed) installed(destination.path, source);

  console.goTo(5, 12);
  console.setColor(reportColor);
  console.write("Done Rotating ");
  console.write(screenName);
  console.write(" with ");
  console.write(source);
  // kept: see doc/COMPATIBILITY.md, "The report wipes only five characters".
  console.writeLine("     ");
}

// Carries out the plan of the set `screenName`: each screen it installs, replacing the installed
// screen whole through `batch`, and reported; a source skipped for a fault of the run is counted
// in `faults`.
void carryOut(Console& console, std::string_view screenName, const SetPlan& plan, const Run& run,
              CommitBatch& batch, const InstalledScreen& installed, const WarningLine& warn,
              RunFaults& faults) {
  // Two variants of one screen that --names puts on one file (patterns that meet for this name,
  // ignoring case as the case rule does) would replace each other: refused like a name that
  // leaves the display directory.
  if (plan.sharedFile) {
    fatalStop(sharedFileError, "cannot install screen " + shownSafely(screenName) +
                                   ": two of its variants would be the one file " +
                                   shownSafely(*plan.sharedFile));
  }
  for (const PlanStep& step : plan.steps) {
    if (step.kind == StepKind::Install) {
      installStep(console, screenName, step, run, batch, installed, warn, faults);
    }
  }
}

// Rotates one set: reads it as far as its plan needs, passes over the rest, and carries the
// plan out.
void rotateSet(Console& console, const Clock& clock, const SiteConfig& config,
               ScreenListReader& sets, PickState& picks, std::vector<LastChoice>& thisRun,
               const RotatorRun& run, CommitBatch& batch, const InstalledScreen& installed,
               const WarningLine& warn, RunFaults& faults) {
  ListedSet set;
  SetPlan plan = readAndPlanSet(sets, set, clock, config, run.names(), picks, run.drives());
  picks.run = plan.runAfter;
  if (plan.taken) thisRun.push_back(*plan.taken);
  const Text& screenName = set.head.screenName;
  if (set.head.mode == RotationMode::ByDay) {
    // kept: see doc/COMPATIBILITY.md, "Paths printed with no separator".
    console.write(plan.choice.ansiPath);
    console.write(plan.choice.asciiPath);
    console.writeLine(plan.choice.ripPath);
  }
  // A set by the day of the week, or one read whole for no repeat, is passed over to its end
  // before its screens are installed; any other random set after.
  const bool restFirst = set.head.mode == RotationMode::ByDay || picks.rules.noRepeat;
  if (restFirst) sets.skipRest();
  carryOut(console, screenName, plan, run, batch, installed, warn, faults);
  if (!restFirst) sets.skipRest();
}

}  // namespace

int runRotation(const RotatorRun& run, Console& console, const Clock& clock,
                const InstalledScreen& installed, const PickRules& rules, const WarningLine& warn,
                Flush flush) {
  // New screens are put in place in batches, with the same results as one at a time: a stop
  // unwinds through the batch, which then puts in place every screen closed (and so reported)
  // before it (commit_batch.h).
  CommitBatch batch(run.files(), CommitBatch::defaultCapacity, flush);
  drawTitleScreen(console, rotatorTitle());
  console.setColor(reportColor);
  console.goTo(1, 7);

  std::optional<LoadedSiteConfig> loaded = loadSiteConfig(run);
  if (!loaded) return reportMissing(console, missingConfigMessage);
  const SiteConfig& config = loaded->config;

  LineReader list(run);
  list.assign(listFileName, LineEnds::DataFile);
  if (list.openForReading()) return reportMissing(console, missingListMessage);
  // A display directory without its separator joins onto every name: said once, at the first
  // screen, with the name it makes.
  InstalledScreen told = installed;
  if (joinsOntoNames(config.displayDirectory)) {
    told = [&, warned = false](std::string_view destination, std::string_view source) mutable {
      if (!warned) {
        warned = true;
        warnOf(console, warn, separatorWarning(config.displayDirectory, destination));
      }
      if (installed) installed(destination, source);
    };
  }
  PickState picks{rules, {}, {}};
  if (rules.independent) picks.run.seedFromClock(clock.timeOfDay());
  std::vector<LastChoice> thisRun;
  if (rules.noRepeat) {
    LoadedLastChoices last = loadLastChoices(run);
    if (!last.problem.empty()) {
      warnOf(console, warn,
             "wallspin: warning: " + shownSafely(last.problem) +
                 ": this run may repeat the last run's choices\n");
    }
    picks.lastRun = std::move(last.choices);
  }
  RunFaults faults;
  ScreenListReader sets(list);
  while (!sets.atEnd()) {
    rotateSet(console, clock, config, sets, picks, thisRun, run, batch, told, warn, faults);
  }
  batch.commit();
  list.close();
  if (rules.noRepeat) saveLastChoices(run, thisRun);
  if (faults.skipped > 0) {
    // Every set was done as far as it could be; a scheduler must still see that it was not whole.
    fatalStop(
        faults.first,
        std::to_string(faults.skipped) + (faults.skipped == 1 ? " source was" : " sources were") +
            " skipped for a fault of this run, not of the board; the first: " + faults.firstWords);
  }
  return 0;
}

}  // namespace wall
