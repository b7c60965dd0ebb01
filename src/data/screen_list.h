// The screen-set list, "Wallspin.dat": the one place that knows its grammar. A set is its screen
// name, its mode line, for a random set the count (the number of choices less one), then triples
// of source paths up to the line "********". The list is pulled a piece at a time, in the order
// a rotation reads it, so that memory stays flat however long the list is: a rotation reads only
// the triples it needs and passes over the rest, a check or a gallery reads what it shows.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/source_place.h"
#include "core/text.h"
#include "data/data_files.h"
#include "data/line_file.h"

namespace wall {

/// The first two lines of a set.
struct SetHead {
  std::uint64_t lineNumber = 0;  ///< the line of its screen name
  Text screenName;
  Text modeLine;
  RotationMode mode = RotationMode::Random;
};

/// A random set's count, read as a rotation reads it: separators passed over across lines, the
/// first word after them the number, the rest of its line passed over.
struct SetCount {
  bool present = false;          ///< false when the list ended first (read as 0)
  std::uint64_t lineNumber = 0;  ///< the line of the number (0 when not present)
  Text line;                     ///< that line as read (its first 255 bytes)
  bool malformed = false;        ///< no whole number: a rotation stops there with error 106
  std::int16_t count = 0;        ///< the low 16 bits of the number read

  /// The number of choices: count + 1 in 16-bit arithmetic; below 1, none.
  int choices() const { return static_cast<std::int16_t>(count + 1); }
};

/// One triple as read.
struct ListedTriple {
  std::uint64_t lineNumber = 0;  ///< the line of its first path read (0 when none was)
  ScreenChoice paths;            ///< the paths not read are empty
  int pathsRead = 0;             ///< 3; fewer when the set's marker or the list's end cut it short
};

/// Reads the list open in a LineReader, one piece of a set at a time: `readHead`, for a random set
/// `readCount`, any number of `readTriple`, then `skipRest`. The LineReader stays the caller's.
class ScreenListReader {
 public:
  /// Reads `list`, open for reading from its start.
  explicit ScreenListReader(LineReader& list) : list_(list) {}

  /// True when no set is left: whatever follows the last marker starts one more set.
  bool atEnd(SourcePlace where = SourcePlace::current());
  /// Reads the next set's screen name and mode line.
  SetHead readHead(SourcePlace where = SourcePlace::current());
  /// Reads a random set's count; a malformed one is told, not stopped at.
  SetCount readCount(SourcePlace where = SourcePlace::current());
  /// Reads a random set's count as a rotation does: a malformed one is the fatal stop 106.
  std::int16_t readCountOrStop(SourcePlace where = SourcePlace::current());
  /// Reads the next triple of the set. Once the marker is met, the set is over: every path
  /// after it is empty and nothing more is read (the marker is not searched for again); at
  /// the list's end every path reads as empty.
  ListedTriple readTriple(SourcePlace where = SourcePlace::current());
  /// True once the set's marker has been read.
  bool markerMet() const { return markerMet_; }
  /// True when the set holds no more triple: its marker met, or the list ended.
  bool setEnded(SourcePlace where = SourcePlace::current());
  /// Passes over the rest of the set, its marker included, to the next set's first line.
  void skipRest(SourcePlace where = SourcePlace::current());
  /// The line last read (its marker once the set is over, or the list's last line).
  std::uint64_t lastLineNumber() const { return lastLine_; }

 private:
  Text readLine(SourcePlace where);
  Text readPath(SourcePlace where, bool& read);

  LineReader& list_;
  bool markerMet_ = false;
  std::uint64_t lastLine_ = 0;
};

/// The most triples of one set that a ListedSet keeps; more are counted only. No count can
/// choose past it (a count gives at most 32767 choices, a day at most the seventh triple).
inline constexpr std::size_t maxKeptTriples = 32768;

/// One whole set as the list holds it, for a report of it.
struct ListedSet {
  SetHead head;
  SetCount count;                     ///< random sets only
  std::vector<ListedTriple> triples;  ///< the first triples, a short one last
  std::uint64_t tripleCount = 0;      ///< all triples, the short one included
  bool markerFound = false;           ///< false when the list ended inside the set
  std::uint64_t endLineNumber = 0;    ///< the line of its marker (or the list's last line)
};

/// Reads the next set whole, keeping its first `keptTriples` triples (at most
/// `maxKeptTriples`); after a malformed count it reads no further (a rotation stops there).
ListedSet readListedSet(ScreenListReader& reader, std::size_t keptTriples = maxKeptTriples);

/// Writes the first two lines of a set to `list`, open for appending.
void writeSetHead(ListAppender& list, std::string_view screenName, RotationMode mode);
/// Writes a random set's count line for `choices` choices: the choices less one, in 16 bits.
void writeSetCount(ListAppender& list, std::int16_t choices);
/// Writes one triple of source paths.
void writeTriple(ListAppender& list, const ScreenChoice& choice);
/// Writes the line that ends the set.
void writeSetEnd(ListAppender& list);

/// The triple a rotation holds after reading `count` triples of `set` (the rules for a set cut
/// short included): for a by-day set, `count` is the day + 1; for a random set, the pick. `set`
/// keeps every triple it can (readListedSet's default).
ScreenChoice choiceAfterReading(const ListedSet& set, int count);

}  // namespace wall
