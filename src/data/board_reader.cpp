#include "data/board_reader.h"

#include "core/whole_number.h"

namespace wall {
namespace {

// The list's lines with their numbers. A line read at the end of the list is the empty text
// and takes no number, as the rotation's reads take no line there.
class NumberedLines {
 public:
  explicit NumberedLines(LineFile& file) : file_(file) {}

  bool atEnd() { return file_.atEnd(); }
  std::uint64_t nextNumber() const { return last_ + 1; }
  std::uint64_t lastNumber() const { return last_; }

  Text readLine() {
    if (file_.atEnd()) return Text();
    ++last_;
    return file_.readLine();
  }

 private:
  LineFile& file_;
  std::uint64_t last_ = 0;
};

// The count as the rotation's `readInteger` and `skipLine` take it: separators are passed over
// across lines, the first word after them (at most 32 bytes) is the number, and the rest of its
// line is skipped. Lines are read whole here, so a count standing after more than 220 blanks of
// one line (which no one writes) is beyond what this sees.
void readCount(NumberedLines& lines, BoardSet& set) {
  while (!lines.atEnd()) {
    set.countLineNumber = lines.nextNumber();
    set.countLine = lines.readLine();
    std::size_t start = 0;
    while (start < set.countLine.size() &&
           isNumberSeparator(static_cast<unsigned char>(set.countLine[start]))) {
      ++start;
    }
    if (start == set.countLine.size()) continue;
    std::size_t stop = start;
    while (stop < set.countLine.size() && static_cast<unsigned char>(set.countLine[stop]) > 32 &&
           stop - start < maxNumberTokenLength) {
      ++stop;
    }
    set.countLinePresent = true;
    std::optional<std::int32_t> value =
        parseWholeNumber(std::string_view(set.countLine).substr(start, stop - start));
    if (!value) {
      set.countMalformed = true;
      return;
    }
    set.count = low16(*value);
    return;
  }
  // The end of the list: the count reads as 0.
  set.countLinePresent = false;
  set.countLine.clear();
  set.countLineNumber = 0;
  set.count = 0;
}

Text& pathField(ScreenChoice& choice, int index) {
  if (index == 0) return choice.ansiPath;
  if (index == 1) return choice.asciiPath;
  return choice.ripPath;
}

// The lines after the count (or the mode line) up to the marker, in threes.
void readTriples(NumberedLines& lines, BoardSet& set, std::size_t keptTriples) {
  BoardTriple triple;
  int field = 0;
  auto finish = [&] {
    triple.pathsRead = field;
    if (set.triples.size() < keptTriples) set.triples.push_back(triple);
    ++set.tripleCount;
    triple = BoardTriple();
    field = 0;
  };
  while (!lines.atEnd()) {
    std::uint64_t number = lines.nextNumber();
    Text line = lines.readLine();
    if (line == endOfSetMarker) {
      set.markerFound = true;
      break;
    }
    if (field == 0) triple.lineNumber = number;
    pathField(triple.paths, field) = std::move(line);
    if (++field == 3) finish();
  }
  if (field > 0) finish();
  set.endLineNumber = lines.lastNumber();
}

}  // namespace

SiteConfig readSiteConfig(LineFile& file) {
  SiteConfig config;
  config.boardName = file.readLine();
  config.sysopName = file.readLine();
  config.displayDirectory = file.readLine();
  return config;
}

void readBoardSets(LineFile& list, const std::function<bool(const BoardSet&)>& onSet,
                   std::size_t keptTriples) {
  if (keptTriples > maxKeptTriples) keptTriples = maxKeptTriples;
  NumberedLines lines(list);
  while (!lines.atEnd()) {
    BoardSet set;
    set.lineNumber = lines.nextNumber();
    set.screenName = lines.readLine();
    set.modeLine = lines.readLine();
    set.mode = modeFromLine(set.modeLine);
    if (set.mode == RotationMode::Random) {
      readCount(lines, set);
      set.choices = static_cast<std::int16_t>(set.count + 1);
      if (set.countMalformed) {
        set.endLineNumber = lines.lastNumber();
        onSet(set);
        return;
      }
    }
    readTriples(lines, set, keptTriples);
    if (!onSet(set)) return;
  }
}

ScreenChoice choiceAfterReading(const BoardSet& set, int count) {
  ScreenChoice choice;
  for (int i = 0; i < count; ++i) {
    auto index = static_cast<std::size_t>(i);
    if (index >= set.triples.size()) {
      // Past the last path: the marker (read as an empty path, ending the reading) or the end
      // of the list (every read empty).
      return ScreenChoice();
    }
    const BoardTriple& triple = set.triples[index];
    choice = ScreenChoice();
    for (int field = 0; field < triple.pathsRead; ++field) {
      pathField(choice, field) = triple.paths.pathOf(screenVariants[static_cast<std::size_t>(field)]);
    }
    // A triple cut short by the marker ends the reading; one cut short by the list's end is
    // followed by empty reads.
    if (triple.pathsRead < 3 && set.markerFound) return choice;
  }
  return choice;
}

}  // namespace wall
