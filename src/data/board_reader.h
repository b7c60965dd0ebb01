// The board as a rotation reads it: the configuration and every screen set of the list, each
// described plainly (line numbers, the lines as read, the triples, where the set ends), by the
// same line rules and the same walk from set to set as the rotation. A list is read one set at a
// time, so that memory stays bounded however long the list is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "data/data_files.h"
#include "data/line_file.h"

namespace wall {

/// The most triples of one set that are kept; more are counted only. No count can choose past
/// it (a count gives at most 32767 choices, a day at most the seventh triple).
inline constexpr std::size_t maxKeptTriples = 32768;

/// One triple of a set as it stands in the list.
struct BoardTriple {
  std::uint64_t lineNumber = 0;  ///< the line of its ANSI path
  ScreenChoice paths;
  int pathsRead = 3;  ///< fewer when the set's marker or the list's end cut it short
};

/// One screen set of the list as a rotation reads it.
struct BoardSet {
  std::uint64_t lineNumber = 0;  ///< the line of its screen name
  Text screenName;
  Text modeLine;
  RotationMode mode = RotationMode::Random;

  /// Random sets: the count, read as the rotation reads it (blank lines passed over).
  bool countLinePresent = false;     ///< false when the list ended first (read as 0)
  std::uint64_t countLineNumber = 0;
  Text countLine;                    ///< the line the count was read from, as read
  bool countMalformed = false;       ///< no whole number: a rotation stops with error 106
  std::int16_t count = 0;            ///< the low 16 bits of the number read
  int choices = 0;                   ///< count + 1 in 16-bit arithmetic; below 1: none

  std::vector<BoardTriple> triples;  ///< the first triples (readBoardSets), a short one last
  std::uint64_t tripleCount = 0;     ///< all triples, the short one included
  bool markerFound = false;          ///< false when the list ended inside the set
  std::uint64_t endLineNumber = 0;   ///< the line of its marker (or the list's last line)
};

/// The three lines of the configuration file, read as a rotation reads them.
SiteConfig readSiteConfig(LineFile& file);

/// Reads every set of the open list `list`, handing each to `onSet` as soon as it is read;
/// stops after a set whose count is malformed (a rotation stops there) or when `onSet` gives
/// false. Each set keeps its first `keptTriples` triples (at most `maxKeptTriples`).
void readBoardSets(LineFile& list, const std::function<bool(const BoardSet&)>& onSet,
                   std::size_t keptTriples = maxKeptTriples);

/// The triple a rotation holds after reading `count` triples of `set` (the rules for a set cut
/// short included): for a by-day set, `count` is the day + 1; for a random set, the pick. `set`
/// keeps every triple it can (readBoardSets' default).
ScreenChoice choiceAfterReading(const BoardSet& set, int count);

}  // namespace wall
