// Boards made at random from a seed, for the tests that hold what `--check` says a rotation
// does against what the rotation does (src/wallspin/check_versus_rotation_test.cpp in-process,
// tests/e2e/check_versus_rotation_e2e_test.cpp with the programs): malformed counts, short
// sets, missing markers, long names, every kind of line end, missing and NONE sources, random
// and by-day sets, display directories that do not exist. Both sides are reduced to the same
// events: each screen installed and from which file, each source skipped, the exit status.
#pragma once

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board.h"
#include "host/clock.h"

namespace wall::test {

// One board made from a seed.
struct RandomBoard {
  std::string config;
  std::string list;
  TimeOfDay time;
  int day = 0;
  std::string names;  ///< the value of --names, or empty for the default names
};

class BoardMaker {
 public:
  explicit BoardMaker(unsigned seed) : random_(seed) {}

  /// The board of this seed, with a fixed time of day and day of the week for its rotation.
  RandomBoard make() {
    RandomBoard board;
    static const char* const displays[] = {"display/", "DISPLAY\\", "display/",   "",
                                           "display",  "display//", "C:DISPLAY\\"};
    std::string display = below(15) == 0 ? "nowhere\\" : pick(displays);
    board.config = line("My BBS") + line("Sysop") + lastLine(display);
    int sets = below(6);
    for (int i = 0; i < sets; ++i) board.list += set(i + 1 == sets);
    if (below(20) == 0) board.list += "\x1a" + line("AFTER") + line("YES");
    board.time = TimeOfDay{below(24), below(60), below(60), below(100)};
    board.day = below(7);
    static const char* const names[] = {
        "", "", "", "mystic", "ans-msg", "ansi={name-lower}.ans,ascii={NAME}.ASC,rip="};
    board.names = pick(names);
    return board;
  }

 private:
  template <std::size_t N>
  std::string pick(const char* const (&choices)[N]) {
    return choices[below(static_cast<int>(N))];
  }

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  // A line with a line end of any kind: mostly CR LF, often LF alone, sometimes CR alone.
  std::string line(const std::string& text) {
    static const char* const ends[] = {"\r\n", "\r\n", "\n", "\n", "\r"};
    return text + pick(ends);
  }

  // The last line of a file: sometimes with no line end at all.
  std::string lastLine(const std::string& text) { return below(4) == 0 ? text : line(text); }

  // Mostly names that install; now and then one that stops a rotation.
  std::string screenName() {
    static const char* const names[] = {"LOGON", "NEWS", "logon", "Goodbye", "A B",
                                        "",      "MENU", "news",  "Logon"};
    static const char* const stopping[] = {"SUB\\X", "..\\UP"};
    if (below(20) == 0) return std::string(static_cast<std::size_t>(245 + below(20)), 'N');
    if (below(20) == 0) return pick(stopping);
    return pick(names);
  }

  std::string path() {
    static const char* const found[] = {"art/a.ans", "ART\\B.ANS", "art/c.bbs", "ART\\D.RIP",
                                        "art/lf.ans"};
    static const char* const others[] = {
        "NONE", "NONE", "none", "art/missing.ans", "ART\\NOPE\\X.ANS", "art", "", "C:\\ART\\A.ANS"};
    return below(2) == 0 ? pick(found) : pick(others);
  }

  std::string set(bool last) {
    std::string text = line(screenName());
    static const char* const modes[] = {"YES", "YES", "NO", "NO", "no", "YES ", ""};
    std::string mode = pick(modes);
    text += line(mode);
    if (mode != "NO") {
      static const char* const counts[] = {
          "0", "1", "2", "-1", "3", "  1", "65536", "$2", "32767", "1 extra words", "0", "1"};
      if (below(5) == 0) text += line("");  // a blank line before the count
      text += line(below(25) == 0 ? "2w" : pick(counts));
    }
    int triples = below(mode == "NO" ? 9 : 5);
    for (int i = 0; i < triples; ++i) {
      int paths = below(6) == 0 ? 1 + below(2) : 3;  // now and then a triple cut short
      for (int p = 0; p < paths; ++p) text += line(path());
    }
    // The marker: missing now and then (the next set's lines then read as this set's).
    if (below(8) != 0) text += last ? lastLine("********") : line("********");
    return text;
  }

  std::mt19937 random_;
};

/// Writes `made` to `board`, with the sources its paths may name.
inline void writeRandomBoard(Board& board, const RandomBoard& made) {
  board.file("Wallspin.cfg", made.config);
  board.file("Wallspin.dat", made.list);
  board.file("art/a.ans", "a ansi\r\n");
  board.file("art/b.ans", "b ansi\r\n");
  board.file("art/c.bbs", "c ascii\r\n");
  board.file("art/d.rip", "d rip\r\n");
  board.file("art/lf.ans", "one\ntwo\n");
  board.file("display/news.ans", "old news\r\n");
}

// The events both sides are reduced to, in their order.
/// What the report of a check says a rotation does.
inline std::vector<std::string> predictedEvents(const std::string& report) {
  std::vector<std::string> events;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("  installs ")) {
      events.push_back("install " + line.substr(11));
    } else if (line.starts_with("  skips the ")) {
      // "  skips the ANSI source "PATH" (why)"
      std::size_t open = line.find(" source \"");
      std::size_t close = line.rfind("\" (");
      events.push_back("skip " + line.substr(12, open - 12) + " " +
                       line.substr(open + 9, close - open - 9));
    } else if (line.starts_with("A rotation stops at set ")) {
      events.push_back("status " + line.substr(line.find("with error ") + 11,
                                               line.find(" (its") - line.find("with error ") - 11));
    } else if (line == "A rotation ends with exit status 0.") {
      events.push_back("status 0");
    }
  }
  return events;
}

/// What a rotation did, from its --verbose lines and warnings written into one stream, as they
/// came, and its exit status.
inline std::vector<std::string> rotationEvents(const std::string& output, int status) {
  std::vector<std::string> events;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("wallspin: warning: set ")) {
      // "wallspin: warning: set NAME, ANSI source PATH skipped: why"
      for (const char* variant : {"ANSI", "ASCII", "RIP"}) {
        std::string marker = std::string(", ") + variant + " source ";
        std::size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        std::size_t from = at + marker.size();
        events.push_back(std::string("skip ") + variant + " " +
                         line.substr(from, line.find(" skipped: ", from) - from));
        break;
      }
    } else if (!line.starts_with("wallspin: ") && !line.starts_with("Runtime error ") &&
               line.find(" from ") != std::string::npos) {
      events.push_back("install " + line);  // "DESTINATION from SOURCE", as --verbose says
    }
  }
  events.push_back("status " + std::to_string(status));
  return events;
}

/// The events, one a line.
inline std::string joined(const std::vector<std::string>& events) {
  std::string text;
  for (const std::string& event : events) text += event + "\n";
  return text;
}

}  // namespace wall::test
