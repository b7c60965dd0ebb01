/*
 * Runs whole rotations over small boards and checks the exit status, the installed files and the
 * drawn screen. A test writes the configuration, the list and the art files to a board, calls the
 * rotation with a fixed clock so the picks are known, then reads the display directory back. Cases
 * that hold on both hosts are function templates over the board type, run once on real files and
 * once on the in-memory host. Links, permissions, signals and process limits need the real board;
 * recorded or injected host steps need the in-memory one. Paths are relative, so a real board must
 * be set up before "display" is touched directly.
 */
#include "wallspin/rotation.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "child_process.h"
#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "host/break_key.h"
#include "host/commit_batch.h"
#include "host/file_host.h"
#include "host/process.h"
#include "host_fixture.h"
#include "host_run.h"
#include "memory_host.h"
#include "outcome.h"
#include "wallspin/random_generator.h"

namespace wall {
namespace {

using test::Board;
using test::crlfLines;
using test::MemoryBoard;

// At this time the random pick is the first triple, even among seven choices (see
// randomPickFollowsTheClock), so tests that don't care about the pick use it.
constexpr TimeOfDay midnight{0, 0, 0, 0};
// A time whose picks differ from the first triple: the third of three choices, the sixth of seven.
// It shows that the clock is really read.
constexpr TimeOfDay exampleTime{12, 34, 56, 78};
// Days count from 0, and a by-day set takes the triple at that index: Sunday the first, Saturday
// (6) the seventh.
constexpr int sunday = 0;

struct RunResult {
  // Starts at -1 so that a result nobody filled in can't pass for a normal end, which is 0.
  int exitStatus = -1;           // the run's status, or the fatal stop's number
  std::optional<Screen> screen;  // the screen at the end
};

// Runs one rotation with the default rules, warnings and flush. A fatal stop is turned into its
// number by statusOf instead of leaving this function, so the screen is captured after a stopped
// run as well, and `screen` is set in every result returned here.
RunResult rotate(const RotatorRun& run, const Clock& clock) {
  Console console(ConsoleIo{});
  RunResult result;
  result.exitStatus = test::statusOf([&] { return runRotation(run, console, clock); });
  result.screen = console.screen();
  return result;
}

// The text of `length` cells of `row` from `column`.
std::string cells(const Screen& screen, int column, int row, int length) {
  // Screen columns count from 1 and string offsets from 0, so column 5 starts at offset 4. A
  // column more than one past the row's text would make substr throw.
  return screen.rowText(row).substr(static_cast<std::size_t>(column - 1),
                                    static_cast<std::size_t>(length));
}

// Sources a1.ans .. g3.rip, each holding its own name as its one line.
template <class TestBoard>
void addSources(TestBoard& board) {
  // Seven letters give one triple for each day of the week. Each file's text names its own stem
  // and kind, so reading an installed screen back tells exactly which source it came from: "c1
  // ansi" can only be art/c1.ans.
  for (char set : std::string("abcdefg")) {
    for (int i = 1; i <= 3; ++i) {
      std::string stem = std::string(1, set) + std::to_string(i);
      board.file("art/" + stem + ".ans", stem + " ansi\r\n");
      board.file("art/" + stem + ".bbs", stem + " ascii\r\n");
      board.file("art/" + stem + ".rip", stem + " rip\r\n");
    }
  }
}

// One list and the whole display directory it must leave. `installed` is complete, not a sample: a
// file that isn't in it makes the case fail. Being a map, it yields the names in sorted order,
// which the joined listing is compared against.
struct SetCase {
  const char* what;
  std::string list;
  std::map<std::string, std::string> installed;  // display/<name> -> content
  // The cases that end normally leave this out; the ones that stop give the fatal stop's number.
  int exitStatus = 0;
};

// Looks in the current directory, so it needs a live Board. Tests shared with the in-memory host
// ask the board for its names instead.
std::string installedScreens() {
  return test::listDirectory("display");
}

// Each case gets a fresh board, so nothing installed by one can hide a failure in the next. The
// clock stands at midnight on Sunday, which makes a by-day set take its first triple.
template <class TestBoard>
void walksTheListByItsRules() {
  const std::string a = crlfLines({"art/a1.ans", "art/a1.bbs", "art/a1.rip"});
  const std::string b = crlfLines({"art/b1.ans", "art/b1.bbs", "art/b1.rip"});
  // A triple with one good source, one NONE and one path to no file: just the .ans screen can come
  // out of it.
  const std::string c = crlfLines({"art/c1.ans", "NONE", "art/missing.rip"});
  const std::string marker = "********\r\n";
  // The count line holds one less than the number of choices, in 16 bits: 0 is one choice, -1 is
  // none, 32767 + 1 wraps to -32768 and so is none, 65536 wraps to 0 and is one. Only an exact
  // "NO" means by day; "no", "NO " and an empty line are random, so the line after them is read as
  // a count. That is why "NO " followed by a path stops with 106, as does LONE, which takes NEXT
  // as its mode and "YES" as its count.
  const SetCase setCases[] = {
      {"a count of 0 is one choice",
       "ONE\r\nYES\r\n0\r\n" + a + marker,
       {{"ONE.ans", "a1 ansi\r\n"}, {"ONE.bbs", "a1 ascii\r\n"}, {"ONE.rip", "a1 rip\r\n"}}},
      {"mode lines other than NO are random",
       "L1\r\nno\r\n0\r\n" + a + marker + "L2\r\nNO \r\n0\r\n" + b + marker + "L3\r\n\r\n0\r\n" +
           a + marker,
       {{"L1.ans", "a1 ansi\r\n"},
        {"L1.bbs", "a1 ascii\r\n"},
        {"L1.rip", "a1 rip\r\n"},
        {"L2.ans", "b1 ansi\r\n"},
        {"L2.bbs", "b1 ascii\r\n"},
        {"L2.rip", "b1 rip\r\n"},
        {"L3.ans", "a1 ansi\r\n"},
        {"L3.bbs", "a1 ascii\r\n"},
        {"L3.rip", "a1 rip\r\n"}}},
      {"NONE and a missing source are skipped, the rest installed",
       "S\r\nYES\r\n0\r\n" + c + marker,
       {{"S.ans", "c1 ansi\r\n"}}},
      {"count -1 installs nothing and the next set is processed",
       "EMPTY\r\nYES\r\n-1\r\n" + marker + "NEXT\r\nYES\r\n0\r\n" + b + marker,
       {{"NEXT.ans", "b1 ansi\r\n"}, {"NEXT.bbs", "b1 ascii\r\n"}, {"NEXT.rip", "b1 rip\r\n"}}},
      {"count 32767 gives fewer than one choice",
       "BIG\r\nYES\r\n32767\r\n" + a + marker + "NEXT\r\nYES\r\n0\r\n" + b + marker,
       {{"NEXT.ans", "b1 ansi\r\n"}, {"NEXT.bbs", "b1 ascii\r\n"}, {"NEXT.rip", "b1 rip\r\n"}}},
      {"count 65536 is 0 in 16 bits: one choice",
       "WRAP\r\nYES\r\n65536\r\n" + a + marker,
       {{"WRAP.ans", "a1 ansi\r\n"}, {"WRAP.bbs", "a1 ascii\r\n"}, {"WRAP.rip", "a1 rip\r\n"}}},
      {"an empty line after the last marker installs nothing",
       "ONE\r\nYES\r\n0\r\n" + c + marker + "\r\n",
       {{"ONE.ans", "c1 ansi\r\n"}}},
      {"a last random set without its marker is installed",
       "ONE\r\nYES\r\n0\r\n" + a,
       {{"ONE.ans", "a1 ansi\r\n"}, {"ONE.bbs", "a1 ascii\r\n"}, {"ONE.rip", "a1 rip\r\n"}}},
      {"a last by-day set without its marker is installed (Sunday: first triple)",
       "DAY\r\nNO\r\n" + a + b,
       {{"DAY.ans", "a1 ansi\r\n"}, {"DAY.bbs", "a1 ascii\r\n"}, {"DAY.rip", "a1 rip\r\n"}}},
      {"extra triples are passed over",
       "ONE\r\nYES\r\n0\r\n" + a + b + b + marker + "TWO\r\nYES\r\n0\r\n" + b + marker,
       {{"ONE.ans", "a1 ansi\r\n"},
        {"ONE.bbs", "a1 ascii\r\n"},
        {"ONE.rip", "a1 rip\r\n"},
        {"TWO.ans", "b1 ansi\r\n"},
        {"TWO.bbs", "b1 ascii\r\n"},
        {"TWO.rip", "b1 rip\r\n"}}},
      {"the list ends at an end-of-file mark",
       "ONE\r\nYES\r\n0\r\n" + a + marker +
           "\x1a"
           "TWO\r\nYES\r\n0\r\n" +
           b + marker,
       {{"ONE.ans", "a1 ansi\r\n"}, {"ONE.bbs", "a1 ascii\r\n"}, {"ONE.rip", "a1 rip\r\n"}}},
      {"a blank count line is passed over",
       "ONE\r\nYES\r\n   \r\n0\r\n" + a + marker,
       {{"ONE.ans", "a1 ansi\r\n"}, {"ONE.bbs", "a1 ascii\r\n"}, {"ONE.rip", "a1 rip\r\n"}}},
      {"a count that is not a number stops with 106 after the sets before it",
       "ONE\r\nYES\r\n0\r\n" + c + marker + "BAD\r\nYES\r\nabc\r\n" + a + marker,
       {{"ONE.ans", "c1 ansi\r\n"}},
       106},
      {"a by-day set read as random stops at its first path with 106",
       "BAD\r\nNO \r\n" + a + marker,
       {},
       106},
      {"a lone screen name makes the next set's mode line a count",
       "LONE\r\nNEXT\r\nYES\r\n0\r\n" + a + marker,
       {},
       106},
  };
  for (const SetCase& set : setCases) {
    TestBoard board;
    addSources(board);
    board.config("display/");
    board.file("Wallspin.dat", set.list);
    RunResult result = rotate(board.run(), fixedClock(midnight, sunday));
    // Compared for stopped cases too: after a 106 the loop below still expects the sets before the
    // bad one in place.
    EXPECT_EQ(set.exitStatus, result.exitStatus) << set.what;
    // Joins the expected names with commas in the form board.names gives. For a case that installs
    // nothing it stays empty, which then demands an empty directory.
    std::string expectedNames;
    for (const auto& [name, content] : set.installed) {
      expectedNames += (expectedNames.empty() ? "" : ",") + name;
      EXPECT_EQ(content, board.read("display/" + name)) << set.what << ": " << name;
    }
    // Comparing the whole listing catches what the content checks can't: a screen made for a
    // skipped source, or a leftover temporary file.
    EXPECT_EQ(expectedNames, board.names("display")) << set.what;
  }
}

TEST(Rotation, WalksTheListByItsRules) {
  walksTheListByItsRules<Board>();
}
TEST(RotationOnMemoryHost, WalksTheListByItsRules) {
  walksTheListByItsRules<MemoryBoard>();
}

// A set that ends before the triple it needs must stop at its marker. Reading on would take the
// next set's name, mode and count as paths and throw every later set out of step.
template <class TestBoard>
void aSetCutShortNeverTakesTheNextSetAsPaths() {
  // The pick (3 at this time) and Saturday both need more triples than the sets hold.
  const std::string a = crlfLines({"art/a1.ans", "art/a1.bbs", "art/a1.rip"});
  const std::string b = crlfLines({"art/b1.ans", "art/b1.bbs", "art/b1.rip"});
  const std::string marker = "********\r\n";
  for (int day : {6}) {
    TestBoard board;
    addSources(board);
    board.config("display/");
    // R has three choices (count 2) and the pick is 3, but it holds one triple. D needs its
    // seventh triple on day 6 and holds two. HALF has one path before its marker. NEXT is whole,
    // and its three screens prove that the reader was back in step after the three short sets.
    board.file("Wallspin.dat", "R\r\nYES\r\n2\r\n" + a + marker +                   //
                                   "D\r\nNO\r\n" + a + b + marker +                 //
                                   "HALF\r\nYES\r\n0\r\nart/b1.ans\r\n" + marker +  //
                                   "NEXT\r\nYES\r\n0\r\n" + b + marker);
    RunResult result = rotate(board.run(), fixedClock(exampleTime, day));
    // A set that is cut short is no error: the run still ends with 0.
    EXPECT_EQ(0, result.exitStatus);
    // R and D install nothing of their missing triple; HALF keeps the one path it has.
    EXPECT_EQ("HALF.ans,NEXT.ans,NEXT.bbs,NEXT.rip", board.names("display"));
    EXPECT_EQ("b1 ansi\r\n", board.read("display/HALF.ans"));
  }
}

TEST(Rotation, ASetCutShortNeverTakesTheNextSetAsPaths) {
  aSetCutShortNeverTakesTheNextSetAsPaths<Board>();
}
TEST(RotationOnMemoryHost, ASetCutShortNeverTakesTheNextSetAsPaths) {
  aSetCutShortNeverTakesTheNextSetAsPaths<MemoryBoard>();
}

// Runs all seven days against the same seven triples, a2 to g2, so an offset of one in the day's
// index shows up. Day 3, for example, must install d2.
template <class TestBoard>
void byDayTakesTodaysTriple() {
  for (int day = 0; day < 7; ++day) {
    TestBoard board;
    addSources(board);
    board.config("display/");
    std::string list = "DAY\r\nNO\r\n";
    for (int k = 0; k < 7; ++k) {
      std::string stem = std::string(1, static_cast<char>('a' + k)) + "2";
      // The third path is NONE, so two screens are installed, yet the word still appears in the
      // line drawn for the set.
      list += crlfLines({"art/" + stem + ".ans", "art/" + stem + ".bbs", "NONE"});
    }
    board.file("Wallspin.dat", list + "********\r\n");
    RunResult result = rotate(board.run(), fixedClock(midnight, day));
    // ASSERT returns from this function, so one failed day ends the check of the days after it.
    ASSERT_EQ(0, result.exitStatus);
    std::string stem = std::string(1, static_cast<char>('a' + day)) + "2";
    EXPECT_EQ(stem + " ansi\r\n", board.read("display/DAY.ans")) << day;
    EXPECT_EQ(stem + " ascii\r\n", board.read("display/DAY.bbs")) << day;
    EXPECT_EQ("DAY.ans,DAY.bbs", board.names("display"));
    // The by-day line: the three paths run together at 1,7, in light blue.
    std::string line = "art/" + stem + ".ansart/" + stem + ".bbsNONE";
    // For day 3 the line is "art/d2.ansart/d2.bbsNONE", 10 + 10 + 4 = 24 cells, with no blanks
    // between the paths.
    EXPECT_EQ(line, cells(*result.screen, 1, 7, static_cast<int>(line.size()))) << day;
    // The low four bits of an attribute are the foreground colour, and 9 is light blue. The mask
    // leaves the background and the blink bit out of the check.
    EXPECT_EQ(9, result.screen->at(1, 7).attribute & 0x0F);
  }
}

TEST(Rotation, ByDayTakesTodaysTriple) {
  byDayTakesTodaysTriple<Board>();
}
TEST(RotationOnMemoryHost, ByDayTakesTodaysTriple) {
  byDayTakesTodaysTriple<MemoryBoard>();
}

// Ties the random pick to the clock and the number of choices. The triples are a3, b3, c3 and so
// on, so the letter installed gives the pick: 'c' is pick 3, 'f' pick 6.
template <class TestBoard>
void randomPickFollowsTheClock() {
  struct PickCase {
    TimeOfDay time;
    int choices;
    char pickedSet;  // the set letter of the triple installed
  } cases[] = {
      {exampleTime, 3, 'c'},
      {exampleTime, 7, 'f'},  // randomBelow(7) at this time is 5: pick 6
      {midnight, 7, 'a'},
  };
  for (const PickCase& c : cases) {
    TestBoard board;
    addSources(board);
    board.config("display/");
    // Two sets with the same number of choices, read within one clock reading: same pick.
    std::string list;
    for (const char* name : {"FIRST", "SECOND"}) {
      // The list stores the number of choices less one, so three choices are written as "2".
      list += std::string(name) + "\r\nYES\r\n" + std::to_string(c.choices - 1) + "\r\n";
      for (int k = 0; k < c.choices; ++k) {
        std::string stem = std::string(1, static_cast<char>('a' + k)) + "3";
        list += crlfLines({"art/" + stem + ".ans", "NONE", "NONE"});
      }
      list += "********\r\n";
    }
    board.file("Wallspin.dat", list);
    ASSERT_EQ(0, rotate(board.run(), fixedClock(c.time, sunday)).exitStatus);
    std::string expected = std::string(1, c.pickedSet) + "3 ansi\r\n";
    EXPECT_EQ(expected, board.read("display/FIRST.ans")) << c.choices;
    // SECOND must repeat FIRST's pick because the clock reading and the count are the same. A
    // generator that carried its state from one set to the next could give it another triple.
    EXPECT_EQ(expected, board.read("display/SECOND.ans")) << c.choices;
  }
}

TEST(Rotation, RandomPickFollowsTheClock) {
  randomPickFollowsTheClock<Board>();
}
TEST(RotationOnMemoryHost, RandomPickFollowsTheClock) {
  randomPickFollowsTheClock<MemoryBoard>();
}

// Source screens are read by other line rules than the list. A CR ends a line with or without an
// LF after it, while a lone LF is an ordinary character inside the line. Every line is written
// with CR LF, and copying ends at a 0x1A.
template <class TestBoard>
void installedScreensKeepEveryByteOfTheirLines() {
  using namespace std::string_literals;
  const std::string ansiRow = std::string(4000, 'A');  // long coloured rows exceed 255 bytes
  // In the LF case the whole file is a single line without an end, so its own final LF is kept and
  // CR LF is added: "three\n\r\n". The last case needs the `s` suffix on its literals, because a
  // plain literal would be cut at the NUL when it becomes a std::string.
  const struct CopyCase {
    const char* what;
    std::string source;
    std::string installed;
  } cases[] = {
      {"a long line stays whole", ansiRow + "\r\nnext\r\n", ansiRow + "\r\nnext\r\n"},
      {"LF-only lines stay one line, whole", "one\ntwo\nthree\n", "one\ntwo\nthree\n\r\n"},
      {"a lone CR becomes CR LF", "a\rb\r\n", "a\r\nb\r\n"},
      {"a last line gets its line end", "a\r\nlast", "a\r\nlast\r\n"},
      {"the copy ends at the end-of-file mark",
       "a\r\n\x1a"
       "SAUCE00",
       "a\r\n"},
      {"an empty source gives an empty screen", "", ""},
      {"NUL and high bytes are copied", "\x1b[1;33m\xdb\xb2\0x\r\n"s, "\x1b[1;33m\xdb\xb2\0x\r\n"s},
  };
  for (const CopyCase& c : cases) {
    TestBoard board;
    board.config("display/");
    board.file("art/source.ans", c.source);
    board.list({"LOGON", "YES", "0", "art/source.ans", "NONE", "NONE", "********"});
    RunResult result = rotate(board.run(), fixedClock(midnight, sunday));
    ASSERT_EQ(0, result.exitStatus) << c.what;
    EXPECT_EQ(c.installed, board.read("display/LOGON.ans")) << c.what;
    // 14 characters of "Done Rotating ", 5 of the name, 6 of " with ", 14 of the path and 5
    // trailing blanks make the 44 cells compared.
    EXPECT_EQ("Done Rotating LOGON with art/source.ans     ", cells(*result.screen, 5, 12, 44))
        << c.what;
  }
}

TEST(Rotation, InstalledScreensKeepEveryByteOfTheirLines) {
  installedScreensKeepEveryByteOfTheirLines<Board>();
}
TEST(RotationOnMemoryHost, InstalledScreensKeepEveryByteOfTheirLines) {
  installedScreensKeepEveryByteOfTheirLines<MemoryBoard>();
}

// A configuration and a list saved with LF line ends, or with every kind mixed, rotate exactly
// as their CR LF twin: the same screens byte for byte, the same installed lines, the same status.
// The screens themselves keep their lone LFs inside their lines.
TEST(Rotation, LfLineEndsRotateAsTheirCrLfTwin) {
  const std::vector<std::string> config = {"My BBS", "Sysop", "display/"};
  // At the example time on day 2, LOGON (three choices, pick 3) takes the c1 triple, NEWS its
  // third triple, which has just f1.ans, and BYE its one triple, whose .bbs is missing. That gives
  // six installed screens and covers random, by-day, NONE and missing sources in one list.
  const std::vector<std::string> list = {
      "LOGON",      "YES",        "2",    "art/a1.ans", "NONE",       "art/a1.rip",
      "art/b1.ans", "art/b1.bbs", "NONE", "art/c1.ans", "art/c1.bbs", "art/c1.rip",
      "********",   "NEWS",       "NO",   "art/d1.ans", "NONE",       "NONE",
      "art/e1.ans", "art/e1.bbs", "NONE", "art/f1.ans", "NONE",       "NONE",
      "********",   "BYE",        "YES",  "0",          "art/g1.ans", "art/missing.bbs",
      "art/lf.rip", "********"};
  // Chooses the line end by the line's index and by whether it is the last, which is what lets one
  // kind leave the last line open and another alternate. The lambdas capture nothing, so they
  // convert to plain function pointers.
  struct Endings {
    const char* what;
    std::string (*end)(std::size_t line, bool last);
  };
  const Endings endings[] = {
      {"CR LF", [](std::size_t, bool) { return std::string("\r\n"); }},
      {"LF", [](std::size_t, bool) { return std::string("\n"); }},
      {"LF, the last line without one",
       [](std::size_t, bool last) { return std::string(last ? "" : "\n"); }},
      {"mixed",
       [](std::size_t line, bool) {
         // Cycles LF, CR LF, CR by line index. No line of the configuration or the list is empty,
         // so a lone CR is always followed by text or the end of the file and can't join with a
         // later LF into one CR LF.
         return std::string(line % 3 == 0 ? "\n" : line % 3 == 1 ? "\r\n" : "\r");
       }},
  };
  struct Rotated {
    int status = -1;
    std::string installed;  // the installed lines, as --verbose prints them
    std::string screens;    // the display directory, every file with its bytes
  };
  // Builds the whole board anew for the given line ends and returns everything the run left behind
  // as text, so that two runs can be compared with plain equality.
  auto rotateWith = [&](const Endings& chosen) {
    Board board;
    addSources(board);
    // The LF inside this source's line must reach the installed screen untouched, although an LF
    // in the list or the configuration ends a line.
    board.file("art/lf.rip", "one\ntwo\r\n");
    std::string configText, listText;
    for (std::size_t i = 0; i < config.size(); ++i)
      configText += config[i] + chosen.end(i, i + 1 == config.size());
    for (std::size_t i = 0; i < list.size(); ++i)
      listText += list[i] + chosen.end(i, i + 1 == list.size());
    board.file("Wallspin.cfg", configText);
    board.file("Wallspin.dat", listText);
    Rotated rotated;
    Console console(ConsoleIo{});
    rotated.status = test::statusOf([&] {
      return runRotation(test::keepingRun(), console, fixedClock(exampleTime, 2),
                         [&](std::string_view destination, std::string_view source) {
                           rotated.installed +=
                               std::string(destination) + " from " + std::string(source) + "\n";
                         });
    });
    // Taken before `board` goes out of scope, and by relative path, so it has to stay inside this
    // lambda.
    rotated.screens = test::snapshot("display");
    return rotated;
  };
  const Rotated twin = rotateWith(endings[0]);
  ASSERT_EQ(0, twin.status);
  // Anchors the twin to known contents first. Without these three checks, runs that all installed
  // the same wrong screens, or none, would still agree with each other.
  EXPECT_NE(std::string::npos, twin.screens.find("/NEWS.ans=f1 ansi\r\n")) << twin.screens;
  EXPECT_NE(std::string::npos, twin.screens.find("/BYE.ans=g1 ansi\r\n")) << twin.screens;
  EXPECT_NE(std::string::npos, twin.screens.find("/BYE.rip=one\ntwo\r\n")) << twin.screens;
  // Starts with CR LF again, so the twin is also compared with a second run of itself, which shows
  // that the result is repeatable.
  for (const Endings& e : endings) {
    const Rotated rotated = rotateWith(e);
    EXPECT_EQ(twin.status, rotated.status) << e.what;
    EXPECT_EQ(twin.installed, rotated.installed) << e.what;
    EXPECT_EQ(twin.screens, rotated.screens) << e.what;
  }
}

// The two reports go to the same place, column 5 of row 12. Both begin with the same 25
// characters; then "art/s.bbs" and five blanks cover the first 14 characters of the long path,
// "art/long-name-", and leave "of-a-screen" showing. NONE gives no report, so nothing is drawn
// over the second.
template <class TestBoard>
void reportsEachCopyAtTheTopOfTheLowerBox() {
  TestBoard board;
  board.config("display/");
  board.file("art/long-name-of-a-screen.ans", "x\r\n");
  board.file("art/s.bbs", "y\r\n");
  board.list(
      {"LOGON", "YES", "0", "art/long-name-of-a-screen.ans", "art/s.bbs", "NONE", "********"});
  RunResult result = rotate(board.run(), fixedClock(midnight, sunday));
  ASSERT_EQ(0, result.exitStatus);
  const Screen& screen = *result.screen;
  // The second report overwrites the first; five blanks wipe five of its leftover characters.
  EXPECT_EQ("Done Rotating LOGON with art/s.bbs     of-a-screen", cells(screen, 5, 12, 50));
  EXPECT_EQ(9, screen.at(5, 12).attribute & 0x0F);
  // Bit 0x80 is the blink bit. A report is steady, unlike the message for a missing file.
  EXPECT_EQ(0, screen.at(5, 12).attribute & 0x80);
  // After a report the cursor rests at the start of the row below it.
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_EQ(13, screen.cursorRow());
}

TEST(Rotation, ReportsEachCopyAtTheTopOfTheLowerBox) {
  reportsEachCopyAtTheTopOfTheLowerBox<Board>();
}
TEST(RotationOnMemoryHost, ReportsEachCopyAtTheTopOfTheLowerBox) {
  reportsEachCopyAtTheTopOfTheLowerBox<MemoryBoard>();
}

// In the first round both files are missing and the configuration's message must win, since it is
// opened first. In the second round the configuration is there and the list is the one reported.
// Both rounds end with status 0, not with a fatal stop.
template <class TestBoard>
void missingDataFilesAreReportedAndEndNormally() {
  for (bool configPresent : {false, true}) {
    TestBoard board;
    if (configPresent) board.config("display/");
    RunResult result = rotate(board.run(), fixedClock(midnight, sunday));
    EXPECT_EQ(0, result.exitStatus);
    std::string_view message = configPresent ? missingListMessage : missingConfigMessage;
    // The mask 0x8F keeps the blink bit and the foreground colour, and 0x8C is 0x80 plus 12. The
    // background isn't checked.
    EXPECT_EQ(message, cells(*result.screen, 8, 14, static_cast<int>(message.size())));
    // Light red (12), blinking.
    EXPECT_EQ(0x8C, result.screen->at(8, 14).attribute & 0x8F);
    EXPECT_EQ("", board.names("display"));
  }
}

TEST(Rotation, MissingDataFilesAreReportedAndEndNormally) {
  missingDataFilesAreReportedAndEndNormally<Board>();
}
TEST(RotationOnMemoryHost, MissingDataFilesAreReportedAndEndNormally) {
  missingDataFilesAreReportedAndEndNormally<MemoryBoard>();
}

// A destination is the third configuration line, the set's name and the extension joined as they
// stand, with no separator put in. So "display" gives displayLOGON.ans beside the directory, and a
// missing third line gives LOGON.ans in the current one.
template <class TestBoard>
void displayDirectoryIsAPrefix() {
  const struct {
    const char* configLines;
    const char* installedAs;
  } cases[] = {
      {"Board\r\nSysop\r\ndisplay/\r\n", "display/LOGON.ans"},
      {"Board\r\nSysop\r\ndisplay\r\n", "displayLOGON.ans"},     // joined, not inside
      {"Board\r\nSysop\r\n", "LOGON.ans"},                       // a short file: current directory
      {"Board\r\nSysop\r\nDISPLAY\\\r\n", "display/LOGON.ans"},  // a DOS-style path
  };
  for (const auto& c : cases) {
    TestBoard board;
    board.file("Wallspin.cfg", c.configLines);
    board.file("art/x.ans", "x\r\n");
    board.list({"LOGON", "YES", "0", "art/x.ans", "NONE", "NONE", "********"});
    ASSERT_EQ(0, rotate(board.run(), fixedClock(midnight, sunday)).exitStatus) << c.configLines;
    EXPECT_EQ("x\r\n", board.read(c.installedAs)) << c.configLines;
  }
}

TEST(Rotation, DisplayDirectoryIsAPrefix) {
  displayDirectoryIsAPrefix<Board>();
}
TEST(RotationOnMemoryHost, DisplayDirectoryIsAPrefix) {
  displayDirectoryIsAPrefix<MemoryBoard>();
}

// The list and the configuration name everything as DOS would: a drive letter, backslashes and
// upper case, while the files on disk are in lower or mixed case. A board at /tmp/b would be
// written "C:\tmp\b\DISPLAY\". The drive has to be dropped and each name matched ignoring case.
TEST(Rotation, ListWrittenOnDosFindsItsFiles) {
  Board board;
  std::filesystem::create_directory("display");
  std::string root = board.path();
  for (char& ch : root) {
    if (ch == '/') ch = '\\';
  }
  board.file("art/logon1.ans", "dos art\r\n");
  // The run asks for logon.ans. This old file differs from that in case alone, so it has to be the
  // one replaced, and it keeps its own spelling.
  board.file("display/logon.ANS", "old\r\n");
  board.file("Wallspin.cfg", crlfLines({"Board", "Sysop", "C:" + root + "\\DISPLAY\\"}));
  board.list({"logon", "YES", "0", "ART\\LOGON1.ANS", "NONE", "NONE", "********"});
  ASSERT_EQ(0, rotate(board.run(), fixedClock(midnight, sunday)).exitStatus);
  // The existing screen whose name matches ignoring case is the one replaced.
  EXPECT_EQ("dos art\r\n", board.read("display/logon.ANS"));
  // One name in the listing proves that no logon.ans was made beside logon.ANS.
  EXPECT_EQ("logon.ANS", installedScreens());
}

template <class TestBoard>
void aScreenInstalledEarlierIsFoundByItsUpperCasedPath() {
  TestBoard board;
  board.config("display/");
  board.file("art/news1.ans", "today's news\r\n");
  // The first set creates display/news.ans after its directory was read; the second names it
  // in upper case, as the configurator writes paths.
  board.list({"news", "YES", "0", "ART\\NEWS1.ANS", "NONE", "NONE", "********",  //
              "logon", "YES", "0", "DISPLAY\\NEWS.ANS", "NONE", "NONE", "********"});
  ASSERT_EQ(0, rotate(board.run(), fixedClock(midnight, sunday)).exitStatus);
  // If the names read before the first set were used unchanged, news.ans would not be found, the
  // second set would be skipped and logon.ans would not exist.
  EXPECT_EQ("today's news\r\n", board.read("display/logon.ans"));
  EXPECT_EQ("logon.ans,news.ans", board.names("display"));
}

TEST(Rotation, AScreenInstalledEarlierIsFoundByItsUpperCasedPath) {
  aScreenInstalledEarlierIsFoundByItsUpperCasedPath<Board>();
}
TEST(RotationOnMemoryHost, AScreenInstalledEarlierIsFoundByItsUpperCasedPath) {
  aScreenInstalledEarlierIsFoundByItsUpperCasedPath<MemoryBoard>();
}

// A screen that is a link to a file not there yet creates that file; a later screen of that
// file's name in another case replaces it rather than making a second file beside it.
TEST(Rotation, AFileMadeThroughALinkIsFoundByTheCaseRule) {
  Board board;
  board.config("display/");
  board.file("art/a.ans", "a\r\n");
  board.file("art/b.ans", "b\r\n");
  board.file("display/keep", "");  // the directory is read (and its names kept) before A.ans
  // The link's target is relative to display, so writing through A.ans creates display/B.ans, a
  // name that was not there when the directory was read for the set Z.
  std::filesystem::create_symlink("B.ans", "display/A.ans");
  board.list({"Z", "YES", "0", "DISPLAY\\KEEP", "NONE", "NONE", "********",  //
              "A", "YES", "0", "art/a.ans",     "NONE", "NONE", "********",  //
              "b", "YES", "0", "art/b.ans",     "NONE", "NONE", "********"});
  ASSERT_EQ(0, rotate(board.run(), fixedClock(midnight, sunday)).exitStatus);
  EXPECT_EQ("b\r\n", board.read("display/B.ans"));
  // There is no b.ans: the third set found B.ans by the case rule. Z.ans is there, and empty,
  // because its source was the empty file `keep`.
  EXPECT_EQ("A.ans,B.ans,Z.ans,keep", installedScreens());
}

// Source and destination are one file here, so it must be read in full before its name is given to
// the new bytes. Opening it for writing first would leave nothing to copy. Its lines already end
// in CR LF, so the copying rules change no byte.
template <class TestBoard>
void aSourceThatIsItsOwnDestinationComesOutAsItWentIn() {
  TestBoard board;
  board.config("display/");
  board.file("display/LOGON.ans", "same\r\nscreen\r\n");
  board.list({"LOGON", "YES", "0", "display/LOGON.ans", "NONE", "NONE", "********"});
  ASSERT_EQ(0, rotate(board.run(), fixedClock(midnight, sunday)).exitStatus);
  EXPECT_EQ("same\r\nscreen\r\n", board.read("display/LOGON.ans"));
}

TEST(Rotation, ASourceThatIsItsOwnDestinationComesOutAsItWentIn) {
  aSourceThatIsItsOwnDestinationComesOutAsItWentIn<Board>();
}
TEST(RotationOnMemoryHost, ASourceThatIsItsOwnDestinationComesOutAsItWentIn) {
  aSourceThatIsItsOwnDestinationComesOutAsItWentIn<MemoryBoard>();
}

// The second set's name adds a directory that doesn't exist, display/NOWHERE. Unlike a missing
// source, which is skipped, a destination that can't be made stops the run, here with 3. FIRST was
// reported before the stop and so must still be put in place.
template <class TestBoard>
void aMissingDisplayDirectoryStopsWithThreeAfterEarlierScreens() {
  TestBoard board;
  board.config("display/");
  board.file("art/x.ans", "x\r\n");
  board.list({"FIRST", "YES", "0", "art/x.ans", "NONE", "NONE", "********",  //
              "NOWHERE/SECOND", "YES", "0", "art/x.ans", "NONE", "NONE", "********"});
  RunResult result = rotate(board.run(), fixedClock(midnight, sunday));
  EXPECT_EQ(3, result.exitStatus);
  EXPECT_EQ("x\r\n", board.read("display/FIRST.ans"));
}

TEST(Rotation, AMissingDisplayDirectoryStopsWithThreeAfterEarlierScreens) {
  aMissingDisplayDirectoryStopsWithThreeAfterEarlierScreens<Board>();
}
TEST(RotationOnMemoryHost, AMissingDisplayDirectoryStopsWithThreeAfterEarlierScreens) {
  aMissingDisplayDirectoryStopsWithThreeAfterEarlierScreens<MemoryBoard>();
}

TEST(Rotation, AReadOnlyScreenStopsWithFiveAndStaysAsItWas) {
  Board board;
  board.config("display/");
  board.file("art/x.ans", "new\r\n");
  board.file("display/LOGON.ans", "old\r\n");
  // The directory is open to everyone, so putting a new file over the old name would be allowed
  // whatever the old file's own mode. The run must therefore look at the mode of the screen
  // itself. The child gives up root because root ignores mode bits.
  std::filesystem::permissions("display", std::filesystem::perms(0777));
  std::filesystem::permissions("display/LOGON.ans", std::filesystem::perms(0444));
  board.list({"LOGON", "YES", "0", "art/x.ans", "NONE", "NONE", "********"});
  // In a child of this test, not an exec of the program: nobody may not reach the build tree.
  test::ChildResult result = test::runInChild(
      [] {
        return runProgram([] {
          Console console(ConsoleIo{});
          return runRotation(test::keepingRun(), console, fixedClock(midnight, sunday));
        });
      },
      board.path(), test::dropToNobody);
  EXPECT_EQ(5, result.exitStatus);
  EXPECT_TRUE(result.output.starts_with("Runtime error 005 at ")) << result.output;
  EXPECT_EQ("old\r\n", board.read("display/LOGON.ans"));
  // No temporary file may stay behind when the run is refused.
  EXPECT_EQ("LOGON.ans", installedScreens());
}

// Starts the real program three times on one board, adding one file at a time. Without a screen to
// draw on, the message for a missing file goes to standard error as a single line and the status
// stays 0. The complete run must print nothing at all, so that a scheduler has nothing to report.
TEST(Rotation, RunsWithNoTerminal) {
  Board board;
  test::ChildResult missing = test::runProgramHeadless({WALL_WALLSPIN_BIN}, board.path());
  EXPECT_EQ(0, missing.exitStatus);
  EXPECT_EQ(std::string(missingConfigMessage) + "\n", missing.errors);

  board.config("display/");
  missing = test::runProgramHeadless({WALL_WALLSPIN_BIN}, board.path());
  EXPECT_EQ(0, missing.exitStatus);
  EXPECT_EQ(std::string(missingListMessage) + "\n", missing.errors);

  board.file("art/x.ans", "x\r\n");
  board.list({"LOGON", "YES", "0", "art/x.ans", "NONE", "NONE", "********"});
  test::ChildResult run = test::runProgramHeadless({WALL_WALLSPIN_BIN}, board.path());
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.output);
  EXPECT_EQ("", run.errors);
  EXPECT_EQ("x\r\n", board.read("display/LOGON.ans"));
}

// New screens are put in place in batches; every case below gives what putting each in place at
// once gives.

// A list of one-screen sets: each `{name, source}` a random set of one choice.
std::string oneScreenSets(std::initializer_list<std::pair<std::string, std::string>> sets) {
  // Count "0" makes each set a single choice, so the clock doesn't matter, and the two NONE paths
  // leave just the .ans screen. Sets come out in the order given, which the batching tests rely
  // on.
  std::string list;
  for (const auto& [name, source] : sets) {
    list += crlfLines({name, "YES", "0", source, "NONE", "NONE", "********"});
  }
  return list;
}

// FIRST may still be waiting in the batch when SECOND wants to read it. The batch has to be put in
// place before that read: otherwise SECOND would copy the old bytes, or find no file and be
// skipped.
TEST(GroupCommit, ASourceThatAnEarlierSetInstallsIsReadNew) {
  const struct {
    const char* what;
    bool oldScreen;      // display/FIRST.ans exists before the run
    const char* source;  // the second set's source
  } cases[] = {
      {"a screen replaced earlier", true, "display/FIRST.ans"},
      {"a screen made earlier", false, "display/FIRST.ans"},
      {"a screen made earlier, found by the case rule", false, "DISPLAY\\FIRST.ANS"},
      {"a screen replaced earlier, through a link", true, "art/link.ans"},
      {"a screen made earlier, through a link", false, "art/link.ans"},
  };
  for (const auto& c : cases) {
    Board board;
    board.config("display/");
    board.file("art/x.ans", "new first\r\n");
    if (c.oldScreen) board.file("display/FIRST.ans", "old first\r\n");
    // A link's target is resolved from the link's own directory, hence the "../". When there is no
    // old screen, the link leads nowhere until FIRST is put in place.
    std::filesystem::create_symlink("../display/FIRST.ans", "art/link.ans");
    board.file("Wallspin.dat", oneScreenSets({{"FIRST", "art/x.ans"}, {"SECOND", c.source}}));
    ASSERT_EQ(0, rotate(board.run(), fixedClock(midnight, sunday)).exitStatus) << c.what;
    EXPECT_EQ("new first\r\n", board.read("display/FIRST.ans")) << c.what;
    EXPECT_EQ("new first\r\n", board.read("display/SECOND.ans")) << c.what;
    EXPECT_EQ("FIRST.ans,SECOND.ans", installedScreens()) << c.what;
  }
}

// The batch may hold two screens for one destination, and the later set must win, as it would if
// each were named at once. The set "other" in between makes sure that it isn't just two
// neighbouring screens that are handled.
template <class TestBoard>
void aDestinationInstalledTwiceEndsWithTheSecond() {
  const struct {
    const char* what;
    const char* oldScreen;  // the screen there before the run, or nullptr
    const char* first;
    const char* second;
    const char* installedAs;
  } cases[] = {
      {"an old screen", "display/LOGON.ans", "LOGON", "LOGON", "LOGON.ans"},
      {"a new screen", nullptr, "LOGON", "LOGON", "LOGON.ans"},
      // The second name finds the first's new file by the case rule, as it would once named.
      {"a new screen named in another case", nullptr, "logon", "LOGON", "logon.ans"},
      {"an old screen named in another case", "display/Logon.ans", "logon", "LOGON", "Logon.ans"},
  };
  for (const auto& c : cases) {
    TestBoard board;
    board.config("display/");
    board.file("art/one.ans", "one\r\n");
    board.file("art/two.ans", "two\r\n");
    if (c.oldScreen) board.file(c.oldScreen, "old\r\n");
    board.file("Wallspin.dat", oneScreenSets({{c.first, "art/one.ans"},
                                              {"other", "art/one.ans"},
                                              {c.second, "art/two.ans"}}));
    ASSERT_EQ(0, rotate(board.run(), fixedClock(midnight, sunday)).exitStatus) << c.what;
    // Two entries in the listing mean that the second name reused the first one's file. For
    // "logon" then "LOGON", a separate LOGON.ans would show up here as a third.
    EXPECT_EQ(std::string(c.installedAs) + ",other.ans", board.names("display")) << c.what;
    EXPECT_EQ("two\r\n", board.read(std::string("display/") + c.installedAs)) << c.what;
  }
}

TEST(GroupCommit, ADestinationInstalledTwiceEndsWithTheSecond) {
  aDestinationInstalledTwiceEndsWithTheSecond<Board>();
}
TEST(GroupCommitOnMemoryHost, ADestinationInstalledTwiceEndsWithTheSecond) {
  aDestinationInstalledTwiceEndsWithTheSecond<MemoryBoard>();
}

// A source that finds no file, among screens that wait to be put in place, leaves them waiting
// (a misspelt path costs no commit), unless the batch may answer it: a waiting screen named as
// a source is read new, and the screens installed and their order are as ever. Each report
// notes what display/S1.ans holds at that moment.
TEST(GroupCommit, AMisspeltSourceLeavesTheWaitingScreensWaiting) {
  Board board;
  board.config("display/");
  for (int i = 1; i <= 4; ++i) {
    std::string n = std::to_string(i);
    board.file("display/S" + n + ".ans", "old " + n + "\r\n");
    board.file("art/s" + n + ".ans", "new " + n + "\r\n");
  }
  // S2 and S5 name sources that don't exist, so nothing needs to be put in place for them, and S1
  // still reads "old 1" at the reports of S3, NEW and S4. S6 names NEW.ans in another case, which
  // a waiting screen answers, so the batch is put in place and S1 reads "new 1" from then on.
  // Eight sets give six reports.
  board.file("Wallspin.dat", oneScreenSets({{"S1", "art/s1.ans"},
                                            {"S2", "art/misspelt.ans"},
                                            {"S3", "art/s3.ans"},
                                            {"S5", "ART\\NOSUCH\\S5.ANS"},
                                            {"NEW", "art/s2.ans"},
                                            {"S4", "art/s4.ans"},
                                            {"S6", "DISPLAY\\new.ans"},
                                            {"S7", "display/S1.ans"}}));
  test::ChildResult run = test::runInChild(
      [] {
        return runProgram([] {
          Console console(ConsoleIo{});
          std::string seen;
          int status = runRotation(test::keepingRun(), console, fixedClock(midnight, sunday),
                                   [&seen](std::string_view destination, std::string_view) {
                                     std::ifstream first("display/S1.ans");
                                     std::string line;
                                     // getline removes just the LF, so the CR stays in `line`.
                                     // That is why the expected text has "\r" before each
                                     // semicolon.
                                     std::getline(first, line);
                                     seen += std::string(destination) + ":" + line + ";";
                                   });
          // The child's memory is gone when it ends, so the notes reach the test through a file in
          // the board's directory. It is written after the run and outside display, so it changes
          // neither the rotation nor the listing.
          std::ofstream("seen") << seen;
          return status;
        });
      },
      board.path());
  ASSERT_EQ(0, run.exitStatus) << run.errors;
  EXPECT_EQ(
      "display/S1.ans:old 1\r;display/S3.ans:old 1\r;display/NEW.ans:old 1\r;"
      "display/S4.ans:old 1\r;display/S6.ans:new 1\r;display/S7.ans:new 1\r;",
      board.read("seen"));
  EXPECT_EQ("NEW.ans,S1.ans,S2.ans,S3.ans,S4.ans,S6.ans,S7.ans", installedScreens());
  EXPECT_EQ("old 2\r\n", board.read("display/S2.ans"));
  EXPECT_EQ("new 2\r\n", board.read("display/S6.ans")) << "the new screen, read by the case rule";
  EXPECT_EQ("new 1\r\n", board.read("display/S7.ans")) << "the waiting screen, read new";
  EXPECT_EQ("new 4\r\n", board.read("display/S4.ans"));
}

// Five one-screen sets S1..S5 over old screens; `prepare` and `installed` act in the child.
struct StopRun {
  test::ChildResult result;
  std::string screens;  // for S1..S5: N new, o old
};

// Runs the list in a child process, since a break or a fatal stop ends the program and a limit set
// by `prepare` would otherwise stay on for later tests. The parent then reads the five screens
// back and sums them up in one string: "NNNoo" means that the first three are new and the last two
// untouched.
StopRun rotateFiveUntilStopped(const std::string& list, const std::function<void()>& prepare,
                               const InstalledScreen& installed) {
  Board board;
  board.config("display/");
  for (int i = 1; i <= 5; ++i) {
    std::string n = std::to_string(i);
    board.file("display/S" + n + ".ans", "old " + n + "\r\n");
    board.file("art/s" + n + ".ans", "new " + n + "\r\n");
  }
  // 5002 bytes with its line end, far over the 1000-byte limit that one caller sets. The other
  // sources are 7 bytes long and fit.
  board.file("art/big.ans", std::string(5000, 'b') + "\r\n");
  board.file("Wallspin.dat", list);
  StopRun run;
  run.result = test::runInChild(
      [&installed] {
        // Installed inside the child, so the test process keeps its own handling of the break key.
        installBreakKey();
        return runProgram([&installed] {
          Console console(ConsoleIo{});
          return runRotation(test::keepingRun(), console, fixedClock(midnight, sunday), installed);
        });
      },
      board.path(), prepare);
  for (int i = 1; i <= 5; ++i) {
    std::string n = std::to_string(i);
    std::string bytes = board.read("display/S" + n + ".ans");
    // '?' marks bytes that are neither the old screen nor the new one, such as a half-written
    // file. No expected string contains it.
    run.screens += bytes == "old " + n + "\r\n" ? 'o' : bytes == "new " + n + "\r\n" ? 'N' : '?';
  }
  EXPECT_EQ("S1.ans,S2.ans,S3.ans,S4.ans,S5.ans", installedScreens());  // no temporary file
  return run;
}

// A report is a promise: once a screen is reported it must be in place however the run ends, even
// if it was still waiting in the batch. Three kinds of stop are tried: the break key, a bad line
// in the list and a failed write.
TEST(GroupCommit, AStopPutsInPlaceEveryScreenReportedBeforeItAndNothingAfter) {
  const std::string fiveSets = oneScreenSets({{"S1", "art/s1.ans"},
                                              {"S2", "art/s2.ans"},
                                              {"S3", "art/s3.ans"},
                                              {"S4", "art/s4.ans"},
                                              {"S5", "art/s5.ans"}});
  int told = 0;
  // The break key pressed as the third screen is reported: the console acts on it there.
  StopRun broken =
      rotateFiveUntilStopped(fiveSets, {}, [&told](std::string_view, std::string_view) {
        if (++told == 3) std::raise(SIGINT);
      });
  EXPECT_EQ(breakExitStatus, broken.result.exitStatus);
  // The break key ends the run with its own status and without a "Runtime error" line, unlike the
  // fatal stops below.
  EXPECT_EQ("", broken.result.output);
  EXPECT_EQ("NNNoo", broken.screens);

  // A fatal stop at the fourth set's count.
  StopRun malformed = rotateFiveUntilStopped(
      oneScreenSets({{"S1", "art/s1.ans"}, {"S2", "art/s2.ans"}, {"S3", "art/s3.ans"}}) +
          crlfLines({"S4", "YES", "abc", "art/s4.ans", "NONE", "NONE", "********"}),
      {}, {});
  EXPECT_EQ(numberOf(ErrorNumber::MalformedNumber), malformed.result.exitStatus);
  EXPECT_TRUE(malformed.result.output.starts_with("Runtime error 106 at "))
      << malformed.result.output;
  // The stop comes at S4's count line, before its paths are read, so S4 keeps its old bytes while
  // the three sets before it are put in place.
  EXPECT_EQ("NNNoo", malformed.screens);

  // A fatal stop while the third screen is written (a file-size limit): only it is dropped.
  StopRun cut = rotateFiveUntilStopped(oneScreenSets({{"S1", "art/s1.ans"},
                                                      {"S2", "art/s2.ans"},
                                                      {"S3", "art/big.ans"},
                                                      {"S4", "art/s4.ans"}}),
                                       [] { host_fixture::limitFileSize(1000); }, {});
  EXPECT_EQ(numberOf(ErrorNumber::DiskWriteError), cut.result.exitStatus);
  EXPECT_TRUE(cut.result.errors.find("S3.ans") != std::string::npos) << cut.result.errors;
  // S3 failed while it was being written and was never reported, so its old bytes stay. S4 comes
  // after the stop, and S5 isn't in this list.
  EXPECT_EQ("NNooo", cut.screens);
}

TEST(GroupCommit, OpenFilesStayBoundedWhateverTheBoardsSize) {
  Board board;
  board.config("display/");
  board.file("art/x.ans", "x\r\n");
  std::string list;
  // Each set installs one screen, so a descriptor kept per screen until the end would show as a
  // count that grows with the board. The limit checked below doesn't depend on this number.
  const int sets = 300;
  for (int i = 0; i < sets; ++i) {
    list +=
        crlfLines({"S" + std::to_string(i), "YES", "0", "art/x.ans", "NONE", "NONE", "********"});
  }
  board.file("Wallspin.dat", list);
  // The test process already holds some descriptors, so the checks below use the difference from
  // this count, not the total.
  const int before = host_fixture::openDescriptors();
  // The first run makes every screen, the second replaces each.
  for (const char* round : {"new screens", "replaced screens"}) {
    int most = 0;
    int told = 0;
    Console here(ConsoleIo{});
    ASSERT_EQ(0, runRotation(test::keepingRun(), here, fixedClock(midnight, sunday),
                             [&](std::string_view, std::string_view) {
                               ++told;
                               // Sampled at each report, while the list is open and screens wait
                               // in the batch. A count taken after the run would miss the peak.
                               most = std::max(most, host_fixture::openDescriptors());
                             }))
        << round;
    EXPECT_EQ(sets, told) << round;
    // The list, the batch's files, the files they replace and those of the batch before still
    // being closed, their one directory, and the directories the walks keep.
    EXPECT_LE(most - before,
              static_cast<int>(3 * CommitBatch::defaultCapacity + directoriesKeptForRun) + 3)
        << round;
    // Every replaced file held open across its rename is closed by the end of the run.
    EXPECT_EQ(before, host_fixture::openDescriptors()) << round;
    EXPECT_EQ("x\r\n", board.read("display/S299.ans")) << round;
  }

  // Under a low open-file limit the batch holds fewer: the run still gets through.
  board.file("art/x.ans", "y\r\n");
  // The limit of 48 is set in the child alone, so the test process can still open what it needs.
  // The source was changed to "y" just before, so a screen that this run failed to replace would
  // still hold "x" and be found.
  test::ChildResult limited = test::runInChild(
      [] {
        return runProgram([] {
          Console console(ConsoleIo{});
          return runRotation(test::keepingRun(), console, fixedClock(midnight, sunday));
        });
      },
      board.path(), [] { host_fixture::limitOpenFiles(48); });
  EXPECT_EQ(0, limited.exitStatus) << limited.output << limited.errors;
  for (int i = 0; i < sets; ++i) {
    ASSERT_EQ("y\r\n", board.read("display/S" + std::to_string(i) + ".ans")) << i;
  }
}

// Over the in-memory host, which records what it is asked to make durable: a batch syncs every
// new screen before it names any, names them in the order closed, and syncs their directory
// once.
TEST(GroupCommitOnMemoryHost, EverySyncComesBeforeAnyNameAndEachDirectoryIsSyncedOnce) {
  MemoryBoard board;
  board.config("display/");
  board.file("art/x.ans", "x\r\n");
  // B replaces a screen while A and C are new, which shows that both kinds go through the same
  // steps in the same batch.
  board.file("display/B.ans", "old\r\n");
  board.file("Wallspin.dat",
             oneScreenSets({{"A", "art/x.ans"}, {"B", "art/x.ans"}, {"C", "art/x.ans"}}));
  ASSERT_EQ(0, rotate(board.run(), fixedClock(midnight, sunday)).exitStatus);
  // A name given before its file's bytes are synced could, after a crash, lead to an empty or
  // partial screen, so all three syncs come first. The directory is synced last, because that is
  // what makes the new names last, and one sync covers all three.
  const std::vector<std::string> expected = {
      "sync display/A.ans",         "sync display/B.ans",         "sync display/C.ans",
      "put display/A.ans in place", "put display/B.ans in place", "put display/C.ans in place",
      "sync directory display"};
  EXPECT_EQ(expected, board.host().durableSteps());
  EXPECT_EQ("x\r\n", board.read("display/B.ans"));
}

// A failure of the host while the second of three screens is made, written, synced or named
// stops the run with its number; the first screen, reported before, is in place, the second and
// third stay as they were.
TEST(GroupCommitOnMemoryHost, AFailingScreenStopsWithItsNumberAndKeepsTheScreensBeforeIt) {
  // Tries each step at which the host can fail, some with more than one error, so that the exit
  // status is seen to follow the host's error and not the step.
  const struct {
    test::HostStep step;
    ErrorNumber number;
  } cases[] = {
      {test::HostStep::Create, ErrorNumber::DiskWriteProtected},
      {test::HostStep::Create, ErrorNumber::AccessDenied},
      {test::HostStep::Write, ErrorNumber::DiskWriteError},
      {test::HostStep::Sync, ErrorNumber::DiskWriteError},
      {test::HostStep::PutInPlace, ErrorNumber::AccessDenied},
      {test::HostStep::PutInPlace, ErrorNumber::PathNotFound},
  };
  for (const auto& c : cases) {
    MemoryBoard board;
    board.config("display/");
    for (const char* n : {"1", "2", "3"}) {
      board.file(std::string("display/S") + n + ".ans", std::string("old ") + n + "\r\n");
      board.file(std::string("art/s") + n + ".ans", std::string("new ") + n + "\r\n");
    }
    board.file("Wallspin.dat",
               oneScreenSets({{"S1", "art/s1.ans"}, {"S2", "art/s2.ans"}, {"S3", "art/s3.ans"}}));
    // The failure is tied to S2's destination, so S1 and S3 would succeed by themselves. With a
    // Sync or PutInPlace failure all three may share a batch: S1 must still get its name, and S3
    // must not.
    board.host().fail("display/S2.ans", c.step, c.number);
    EXPECT_EQ(numberOf(c.number), rotate(board.run(), fixedClock(midnight, sunday)).exitStatus)
        << numberOf(c.number);
    EXPECT_EQ("new 1\r\n", board.read("display/S1.ans")) << numberOf(c.number);
    EXPECT_EQ("old 2\r\n", board.read("display/S2.ans")) << numberOf(c.number);
    EXPECT_EQ("old 3\r\n", board.read("display/S3.ans")) << numberOf(c.number);
    // Three names and no more: the file prepared for S2, or for S3, doesn't stay behind.
    EXPECT_EQ("S1.ans,S2.ans,S3.ans", board.names("display")) << numberOf(c.number);
  }
}

// A source the host cannot read is skipped like a missing one, and the run goes on.
TEST(RotationOnMemoryHost, ASourceThatCannotBeOpenedIsSkipped) {
  MemoryBoard board;
  board.config("display/");
  board.file("art/a.ans", "a\r\n");
  board.file("art/b.ans", "b\r\n");
  board.host().fail("art/a.ans", test::HostStep::Open, ErrorNumber::AccessDenied);
  // B is named in upper case on purpose: the failure on a.ans must not upset the search by case in
  // the same directory.
  board.file("Wallspin.dat", oneScreenSets({{"A", "art/a.ans"}, {"B", "ART\\B.ANS"}}));
  ASSERT_EQ(0, rotate(board.run(), fixedClock(midnight, sunday)).exitStatus);
  EXPECT_EQ("B.ans", board.names("display"));
  EXPECT_EQ("b\r\n", board.read("display/B.ans"));
}

// A source skipped for a fault of the run itself (out of descriptors or memory, an I/O error)
// is warned of and the rotation goes on, but it ends in a fatal stop with that error number
// once every set is done, so a scheduler sees it; a missing or unreadable source stays a skip.
TEST(RotationOnMemoryHost, ASourceSkippedForAFaultOfTheRunMakesTheRunFail) {
  // Errors 4, 161 and 162 concern the run and become its exit status. A source that is not found
  // or is refused belongs to the board and leaves the status at 0. In both kinds the set C must
  // still be installed.
  const struct {
    ErrorNumber number;
    int status;
  } cases[] = {
      {ErrorNumber::TooManyOpenFiles, 4}, {ErrorNumber::ReadFault, 161},
      {ErrorNumber::GeneralFailure, 162}, {ErrorNumber::FileNotFound, 0},
      {ErrorNumber::PathNotFound, 0},     {ErrorNumber::AccessDenied, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(numberOf(c.number));
    MemoryBoard board;
    board.config("display/");
    board.file("art/a.ans", "a\r\n");
    board.file("art/b.ans", "b\r\n");
    board.file("art/c.ans", "c\r\n");
    board.host().fail("art/a.ans", test::HostStep::Open, c.number, "a fault");
    // Two sources fail, so the explanation has to count both but quote just the first.
    board.host().fail("art/b.ans", test::HostStep::Open, c.number, "a fault");
    board.file("Wallspin.dat",
               oneScreenSets({{"A", "art/a.ans"}, {"B", "art/b.ans"}, {"C", "art/c.ans"}}));
    Console console(ConsoleIo{});
    // Calls the rotation directly because rotate() keeps the number of a stop and drops its text.
    // An empty `stop` means that the run ended normally, which counts as status 0 below.
    std::optional<FatalStop> stop =
        test::fatalStopOf([&] { runRotation(board.run(), console, fixedClock(midnight, sunday)); });
    EXPECT_EQ(c.status, stop ? numberOf(stop->errorNumber) : 0);
    // Every set after the skipped ones was done.
    EXPECT_EQ("C.ans", board.names("display"));
    if (stop) {
      // The quoted part is the first source's warning without its "wallspin: warning: " prefix,
      // and it ends in the words given to fail() above.
      EXPECT_EQ(
          "2 sources were skipped for a fault of this run, not of the board; the first: "
          "set A, ANSI source art/a.ans skipped: cannot open art/a.ans: a fault",
          stop->explanation);
    }
  }
}

}  // namespace
}  // namespace wall
