#include "data/screen_list.h"

#include <algorithm>

#include "core/whole_number.h"

namespace wall {
namespace {

Text& pathField(ScreenChoice& choice, int index) {
  if (index == 0) return choice.ansiPath;
  if (index == 1) return choice.asciiPath;
  return choice.ripPath;
}

}  // namespace

// Whatever follows the last marker starts a set: kept: see doc/COMPATIBILITY.md, "An empty line
// after the last set is one more set".
bool ScreenListReader::atEnd(SourcePlace where) {
  return list_.atEnd(where);
}

// A line read at the end of the list is the empty text and takes no number, as a rotation's
// reads there take no line.
Text ScreenListReader::readLine(SourcePlace where) {
  if (list_.atEnd(where)) return Text();
  lastLine_ = list_.lineNumber();
  return list_.readLine(where);
}

SetHead ScreenListReader::readHead(SourcePlace where) {
  markerMet_ = false;
  SetHead head;
  head.lineNumber = list_.lineNumber();
  head.screenName = readLine(where);
  head.modeLine = readLine(where);
  head.mode = modeFromLine(head.modeLine);
  return head;
}

// kept: see doc/COMPATIBILITY.md, "A number read across lines", "The count wrapped to 16 bits",
// "The count line holds the choices minus one".
SetCount ScreenListReader::readCount(SourcePlace where) {
  SetCount count;
  NumberRead number = list_.readNumber(where);
  if (!number.found) return count;
  count.present = true;
  count.lineNumber = number.lineNumber;
  lastLine_ = number.lineNumber;
  // The rest of the line is passed over, as a rotation's `skipLine` does; it is kept for a
  // report of the line.
  Text rest = list_.readLine(where);
  count.line = (number.lead + number.token + rest).substr(0, maxTextLength);
  if (!number.value) {
    count.malformed = true;
    return count;
  }
  count.count = low16(*number.value);
  return count;
}

std::int16_t ScreenListReader::readCountOrStop(SourcePlace where) {
  std::int16_t count = low16(list_.readInteger(where));
  list_.skipLine(where);
  return count;
}

Text ScreenListReader::readPath(SourcePlace where, bool& read) {
  read = false;
  if (markerMet_ || list_.atEnd(where)) return Text();
  Text line = readLine(where);
  // kept: see doc/COMPATIBILITY.md, "A line of eight asterisks ends the set".
  if (line == endOfSetMarker) {
    markerMet_ = true;
    return Text();
  }
  read = true;
  return line;
}

ListedTriple ScreenListReader::readTriple(SourcePlace where) {
  ListedTriple triple;
  for (int field = 0; field < 3; ++field) {
    bool read = false;
    Text path = readPath(where, read);
    if (!read) break;
    if (field == 0) triple.lineNumber = lastLine_;
    pathField(triple.paths, field) = std::move(path);
    ++triple.pathsRead;
  }
  return triple;
}

bool ScreenListReader::setEnded(SourcePlace where) {
  return markerMet_ || list_.atEnd(where);
}

void ScreenListReader::skipRest(SourcePlace where) {
  while (!markerMet_) {
    if (readLine(where) == endOfSetMarker) markerMet_ = true;
    if (list_.atEnd(where)) return;
  }
}

ListedSet readListedSet(ScreenListReader& reader, std::size_t keptTriples) {
  keptTriples = std::min(keptTriples, maxKeptTriples);
  ListedSet set;
  set.head = reader.readHead();
  if (set.head.mode == RotationMode::Random) {
    set.count = reader.readCount();
    if (set.count.malformed) {
      set.endLineNumber = reader.lastLineNumber();
      return set;
    }
  }
  while (!reader.setEnded()) {
    ListedTriple triple = reader.readTriple();
    if (triple.pathsRead == 0) break;
    if (set.triples.size() < keptTriples) set.triples.push_back(std::move(triple));
    ++set.tripleCount;
  }
  set.markerFound = reader.markerMet();
  set.endLineNumber = reader.lastLineNumber();
  return set;
}

ScreenChoice choiceAfterReading(const ListedSet& set, int count) {
  ScreenChoice choice;
  for (int i = 0; i < count; ++i) {
    auto index = static_cast<std::size_t>(i);
    if (index >= set.triples.size()) {
      // Past the last path: the marker (read as an empty path, ending the reading) or the end
      // of the list (every read empty).
      return ScreenChoice();
    }
    const ListedTriple& triple = set.triples[index];
    choice = triple.paths;
    // A triple cut short by the marker ends the reading; one cut short by the list's end is
    // followed by empty reads.
    if (triple.pathsRead < 3 && set.markerFound) return choice;
  }
  return choice;
}

void writeSetHead(ListAppender& list, std::string_view screenName, RotationMode mode) {
  list.writeLine(screenName);
  list.writeLine(modeLine(mode));
}

// kept: see doc/COMPATIBILITY.md, "The count line holds the choices minus one".
void writeSetCount(ListAppender& list, std::int16_t choices) {
  list.writeInteger(low16(choices - 1));
  list.writeLine("");
}

void writeTriple(ListAppender& list, const ScreenChoice& choice) {
  list.writeLine(choice.ansiPath);
  list.writeLine(choice.asciiPath);
  list.writeLine(choice.ripPath);
}

void writeSetEnd(ListAppender& list) {
  list.writeLine(endOfSetMarker);
}

}  // namespace wall
