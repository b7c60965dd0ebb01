// The check before a night's run: what a rotation would read and do, and everything in the
// board that a sysop would want to hear of, as a plain report. Writes nothing, draws nothing.
#pragma once

#include <cstddef>
#include <cstdio>

#include "host/clock.h"
#include "wallspin/pick_rules.h"
#include "wallspin/repeated_names.h"
#include "wallspin/rotator_run.h"

namespace wall {

/// The exit status of a check that found every named source and nothing to report.
inline constexpr int checkCleanStatus = 0;
/// The exit status of a check that found a source naming no file or another problem, or no
/// data file.
inline constexpr int checkProblemStatus = 1;

/// Checks the board over the files of `run` (a check writes nothing, so the host's caches it
/// keeps stay current while it runs), in the current directory, reading the day from `clock`, and
/// writes the report to `out` (a missing data file to standard error), with the screens installed
/// under the run's names and random sets picked by `picks`. Gives the exit status. The screens it
/// would make are remembered (a later one whose name matches one ignoring case replaces it) only
/// when another may match them: found first in passes over the list with a filter of at most
/// `repeatFilterBytes` (repeated_names.h), so its memory stays the same for a list of any length.
int runCheck(const RotatorRun& run, const Clock& clock, std::FILE* out, const PickRules& picks = {},
             std::size_t repeatFilterBytes = defaultRepeatFilterBytes);

}  // namespace wall
