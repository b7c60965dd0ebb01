#include "wallspin/check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board.h"
#include "child_process.h"
#include "host/drive_map.h"
#include "host_fixture.h"
#include "host_run.h"
#include "memory_host.h"

namespace wall {
namespace {

using test::Board;
using test::ChildResult;
using test::crlfLines;
using test::dosPathOf;
using test::MemoryBoard;
using test::replacedAll;

constexpr int tuesday = 2;

// Every file of the board with its bytes, to show that a check changed nothing.
std::string snapshot(const std::string& directory) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    std::string name = entry.path().string().substr(directory.size());
    entries.push_back(name + (entry.is_regular_file() ? "=" + test::readFile(entry.path()) : ""));
  }
  std::sort(entries.begin(), entries.end());
  std::string joined;
  for (const std::string& e : entries) joined += e + "\n";
  return joined;
}

std::string snapshotOf(const Board& board) {
  return snapshot(board.path());
}
std::string snapshotOf(const MemoryBoard& board) {
  return board.host().snapshot();
}

// The check of `board`, run in a child of this test (on the in-memory host, the child's copy
// of it).
template <class TestBoard>
ChildResult check(TestBoard& board) {
  return test::runInChild(
      [&board] { return runCheck(board.run(), fixedClock(TimeOfDay{}, tuesday), stdout); },
      board.path());
}

template <class TestBoard>
void reportsACleanBoardAndChangesNothing() {
  TestBoard board;
  board.config("DISPLAY\\");
  board.file("art/logon1.ans", "one\r\n");
  board.file("art/logon2.ans", "two\r\n");
  board.file("display/logon.ans", "old\r\n");
  std::vector<std::string_view> byDay = {"NEWS", "NO"};
  for (int day = 0; day < 7; ++day) {
    for (std::string_view path : {"ART\\LOGON1.ANS", "NONE", "NONE"}) byDay.push_back(path);
  }
  std::string list = crlfLines({"LOGON", "YES", "1", "ART\\LOGON1.ANS", "NONE", "NONE",
                                "ART\\LOGON2.ANS", "NONE", "NONE", "********"});
  for (std::string_view line : byDay) list += std::string(line) + "\r\n";
  board.file("Wallspin.dat", list + "********\r\n");
  std::string before = snapshotOf(board);
  ChildResult result = check(board);
  EXPECT_EQ(0, result.exitStatus);
  EXPECT_EQ("", result.errors);
  std::string tripleDay =
      "    ANSI  \"ART\\LOGON1.ANS\": names art/logon1.ans\n"
      "    ASCII \"NONE\": NONE\n"
      "    RIP   \"NONE\": NONE\n";
  std::string expected =
      "Configuration (Wallspin.cfg): board \"My BBS\", sysop \"Sysop\"\n"
      "  display directory \"DISPLAY\\\": display/\n"
      "  the directory display exists and takes new files\n"
      "  random picks: each random set's generator seeded anew from the clock (sets of the "
      "same number of choices take the same pick)\n"
      "Set 1 at line 1: \"LOGON\", random (mode line \"YES\")\n"
      "  count line 3: \"1\", 2 choices\n"
      "  triple at line 4:\n" +
      tripleDay +
      "  triple at line 7:\n"
      "    ANSI  \"ART\\LOGON2.ANS\": names art/logon2.ans\n"
      "    ASCII \"NONE\": NONE\n"
      "    RIP   \"NONE\": NONE\n"
      "  screens: display/logon.ans\n"
      "  a rotation at 00:00:00.00 takes triple 1 (another time of day may take another)\n"
      "  installs display/logon.ans from art/logon1.ans\n"
      "Set 2 at line 11: \"NEWS\", by the day of the week (mode line \"NO\")\n"
      "  today (Tuesday) takes triple 3\n";
  for (int day = 0; day < 7; ++day) {
    expected += "  triple at line " + std::to_string(13 + 3 * day) + ":\n" + tripleDay;
  }
  expected +=
      "  screens: display/NEWS.ans (new)\n"
      "  installs display/NEWS.ans from art/logon1.ans\n"
      "Summary: 2 sets, 9 sources found, 0 naming no file, 18 NONE; 0 other problems\n"
      "A rotation ends with exit status 0.\n";
  EXPECT_EQ(expected, result.output);
  EXPECT_EQ(before, snapshotOf(board));
}

TEST(Check, ReportsACleanBoardAndChangesNothing) {
  reportsACleanBoardAndChangesNothing<Board>();
}
TEST(CheckOnMemoryHost, ReportsACleanBoardAndChangesNothing) {
  reportsACleanBoardAndChangesNothing<MemoryBoard>();
}

struct ProblemCase {
  const char* what;
  std::string display;
  std::string list;
  std::vector<std::string> lines;  // each must stand in the report
};

TEST(Check, NamesEveryProblemARotationWouldTolerate) {
  const std::string ok = crlfLines({"ART\\OK.ANS", "NONE", "NONE"});
  const std::string m = "********\r\n";
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += ok;
  const ProblemCase cases[] = {
      {"a misspelt source",
       "display/",
       "L\r\nYES\r\n0\r\nART\\LOGN3.ANS\r\nNONE\r\nNONE\r\n" + m,
       {"    ANSI  \"ART\\LOGN3.ANS\": names no file (No such file or directory)",
        "Summary: 1 set, 0 sources found, 1 naming no file, 2 NONE; 0 other problems"}},
      {"a directory, a FIFO and an empty path are no sources",
       "display/",
       "L\r\nYES\r\n0\r\nART\r\nART\\FIFO\r\n\r\n" + m,
       {"    ANSI  \"ART\": names no file (a directory)",
        "    ASCII \"ART\\FIFO\": names no file (no regular file)",
        "    RIP   \"\": names no file (an empty path)"}},
      {"lines ending in LF alone",
       "display/",
       "L\r\nYES\r\n0\r\nART\\LF.ANS\r\nNONE\r\nNONE\r\n" + m,
       {"    ANSI  \"ART\\LF.ANS\": names art/lf.ans",
        "      problem: its lines end in LF alone: callers' terminals may draw it as a staircase "
        "(the rotation copies such bytes as they are)"}},
      {"a set cut short by its marker",
       "display/",
       "L\r\nYES\r\n1\r\n" + ok + "ART\\OK.ANS\r\n" + m,
       {"  problem: the triple at line 7 is cut short by the set's marker: it holds 1 of its 3 "
        "paths"}},
      {"fewer triples than the count",
       "display/",
       "L\r\nYES\r\n2\r\n" + ok + m,
       {"  problem: the set holds 1 triple; the count says 3: cut short by its marker"}},
      {"more triples than the count",
       "display/",
       "L\r\nYES\r\n0\r\n" + ok + ok + ok + m,
       {"  problem: the set holds 3 triples; the count says 1: 2 extra never chosen"}},
      {"a by-day set of fewer than seven",
       "display/",
       "D\r\nNO\r\n" + ok + ok + m,
       {"  today (Tuesday) takes triple 3, which the set does not hold whole: installs \"\", "
        "\"\", \"\"",
        "  problem: the set holds 2 triples; a set by the day of the week needs 7: cut short by "
        "its marker"}},
      {"a by-day set of more than seven",
       "display/",
       "D\r\nNO\r\n" + seven + ok + m,
       {"  problem: the set holds 8 triples; a set by the day of the week needs 7: 1 extra never "
        "chosen"}},
      {"a mode line neither YES nor NO",
       "display/",
       "L\r\nNO \r\n0\r\n" + ok + m,
       {"Set 1 at line 1: \"L\", random (mode line \"NO \")",
        "  problem: the mode line is neither YES nor NO: the set is random"}},
      {"a count that is no number",
       "display/",
       "L\r\nYES\r\n0\r\n" + ok + m + "BAD\r\nYES\r\n\r\nabc\r\n" + ok + m + "N\r\nYES\r\n0\r\n" +
           ok + m,
       {"Set 2 at line 8: \"BAD\", random (mode line \"YES\")", "  count line 11: \"abc\"",
        "  problem: the count line 11 holds no whole number: a rotation stops here with error "
        "106, and the sets after it are not read",
        "Summary: 2 sets, 1 sources found, 0 naming no file, 2 NONE; 1 other problem; a rotation "
        "stops at the malformed count"}},
      {"a missing marker",
       "display/",
       "L\r\nYES\r\n0\r\n" + ok,
       {"  problem: no end-of-set marker: the list ends inside this set"}},
      {"a count of no choice over triples",
       "display/",
       "L\r\nYES\r\n-1\r\n" + ok + m,
       {"  no choice: nothing is installed",
        "  problem: the count gives no choice, but the set holds 1 triple"}},
      {"a display directory without its separator",
       "DISPLAY",
       "L\r\nYES\r\n0\r\n" + ok + m,
       {"  problem: the display directory does not end in a separator: the screens land beside "
        "it, as DISPLAYLOGON.ans for a screen LOGON; \"DISPLAY/\" is probably meant (that "
        "directory exists)",
        "  screens: DISPLAYL.ans (new)"}},
      // An absolute path on a drive whose letter is dropped, inside the test's own directory.
      {"a display directory that does not exist",
       "<board>\\NOWHERE\\",
       "L\r\nYES\r\n0\r\n" + ok + m,
       {"  problem: the directory <board>/NOWHERE does not exist"}},
      {"a screen name that leaves the display directory",
       "display/",
       "SUB\\L\r\nYES\r\n0\r\n" + ok + m,
       {"  into display/SUB, not the display directory",
        "  problem: the directory display/SUB does not exist"}},
  };
  for (const ProblemCase& c : cases) {
    Board board;
    board.config(replacedAll(c.display, "<board>", dosPathOf(board.path())));
    board.file("art/ok.ans", "fine\r\n");
    board.file("art/lf.ans", "one\r\ntwo\nthree\r\n");
    ASSERT_TRUE(host_fixture::makeFifo(board.path() + "/art/fifo"));
    board.file("Wallspin.dat", c.list);
    std::string before = snapshotOf(board);
    ChildResult result = check(board);
    EXPECT_EQ(1, result.exitStatus) << c.what << "\n" << result.output;
    for (const std::string& expected : c.lines) {
      const std::string line = replacedAll(expected, "<board>", board.path());
      EXPECT_NE(std::string::npos, result.output.find(line + "\n")) << c.what << ": no line\n"
                                                                    << line << "\nin\n"
                                                                    << result.output;
    }
    EXPECT_EQ(before, snapshotOf(board)) << c.what;
  }
}

// Data files saved with LF line ends are read as lines; the check says so as a note, which is
// no problem: a clean board stays clean.
template <class TestBoard>
void notesDataFilesWithLfLineEnds() {
  const struct LfCase {
    const char* what;
    std::string config;
    std::string list;
    std::vector<std::string> notes;
  } cases[] = {
      {"both CR LF",
       "B\r\nS\r\ndisplay/\r\n",
       "L\r\nYES\r\n0\r\nart/a.ans\r\nNONE\r\nNONE\r\n********\r\n",
       {}},
      {"the list in LF",
       "B\r\nS\r\ndisplay/\r\n",
       "L\nYES\n0\nart/a.ans\nNONE\nNONE\n********\n",
       {"note: Wallspin.dat has lines ending in LF alone (as an editor on Linux saves them); they "
        "are read as lines, as CR LF is"}},
      {"the configuration in LF",
       "B\nS\ndisplay/\n",
       "L\r\nYES\r\n0\r\nart/a.ans\r\nNONE\r\nNONE\r\n********\r\n",
       {"  note: Wallspin.cfg has lines ending in LF alone (as an editor on Linux saves them); "
        "they are read as lines, as CR LF is"}},
  };
  for (const LfCase& c : cases) {
    TestBoard board;
    board.file("Wallspin.cfg", c.config);
    board.file("Wallspin.dat", c.list);
    board.file("art/a.ans", "a\r\n");
    ChildResult result = check(board);
    EXPECT_EQ(0, result.exitStatus) << c.what << "\n" << result.output;
    EXPECT_NE(std::string::npos, result.output.find("  installs display/L.ans from art/a.ans\n"))
        << c.what << "\n"
        << result.output;
    for (const std::string& note : c.notes) {
      EXPECT_NE(std::string::npos, result.output.find(note + "\n")) << c.what << "\n"
                                                                    << result.output;
    }
    if (c.notes.empty()) {
      EXPECT_EQ(std::string::npos, result.output.find("note:")) << c.what << "\n" << result.output;
    }
  }
}

TEST(Check, NotesDataFilesWithLfLineEnds) {
  notesDataFilesWithLfLineEnds<Board>();
}
TEST(CheckOnMemoryHost, NotesDataFilesWithLfLineEnds) {
  notesDataFilesWithLfLineEnds<MemoryBoard>();
}

// A stop is foretold only where a rotation reaches it: a screen whose name a rotation refuses,
// or whose directory is missing, stops it only once one of its sources opens.
template <class TestBoard>
void saysWhereARotationStopsAndOnlyThere() {
  const std::string longName(260, 'N');
  const struct StopCase {
    const char* what;
    std::string display;
    std::string list;
    std::string last;  // the report's last line
    std::vector<std::string> lines;
  } cases[] = {
      {"a name too long, no source found",
       "display/",
       longName + "\r\nYES\r\n0\r\nart/missing.ans\r\nNONE\r\nNONE\r\n********\r\n",
       "A rotation ends with exit status 0.",
       {"  skips the ANSI source \"art/missing.ans\" (No such file or directory)"}},
      {"a name too long, a source found",
       "display/",
       "OK\r\nYES\r\n0\r\nart/a.ans\r\nNONE\r\nNONE\r\n********\r\n" + longName +
           "\r\nYES\r\n0\r\nart/missing.ans\r\nart/a.ans\r\nNONE\r\n********\r\n"
           "AFTER\r\nYES\r\n0\r\nart/a.ans\r\nNONE\r\nNONE\r\n********\r\n",
       "A rotation stops at set 2 with error 3 (its exit status).",
       {"  installs display/OK.ans from art/a.ans",
        "  a rotation stops here with error 3 (the name of its screen is longer than 255 bytes): "
        "the sets after it are not rotated",
        "  not rotated: a rotation stops before this set"}},
      {"a name leaving the display directory, NONE only",
       "display/",
       "..\\UP\r\nYES\r\n0\r\nNONE\r\nNONE\r\nNONE\r\n********\r\n",
       "A rotation ends with exit status 0.",
       {}},
      {"a missing display directory, a source found",
       "nowhere/",
       "L\r\nYES\r\n0\r\nart/a.ans\r\nNONE\r\nNONE\r\n********\r\n",
       "A rotation stops at set 1 with error 3 (its exit status).",
       {"  a rotation stops here with error 3 (the directory nowhere does not exist): the sets "
        "after it are not rotated"}},
      {"a malformed count",
       "display/",
       "L\r\nYES\r\n2w\r\n********\r\n",
       "A rotation stops at set 1 with error 106 (its exit status).",
       {}},
  };
  for (const StopCase& c : cases) {
    TestBoard board;
    board.config(c.display);
    board.file("art/a.ans", "a\r\n");
    board.file("Wallspin.dat", c.list);
    ChildResult result = check(board);
    EXPECT_TRUE(result.output.ends_with("\n" + c.last + "\n")) << c.what << "\n" << result.output;
    for (const std::string& line : c.lines) {
      EXPECT_NE(std::string::npos, result.output.find(line + "\n")) << c.what << "\n"
                                                                    << line << "\nin\n"
                                                                    << result.output;
    }
  }
}

TEST(Check, SaysWhereARotationStopsAndOnlyThere) {
  saysWhereARotationStopsAndOnlyThere<Board>();
}
TEST(CheckOnMemoryHost, SaysWhereARotationStopsAndOnlyThere) {
  saysWhereARotationStopsAndOnlyThere<MemoryBoard>();
}

// Paths of a DOS board read on Linux: a drive letter that --drive does not map, where the path
// then names nothing, is pointed out once for each letter with the option that maps it.
TEST(Check, SuggestsTheDriveOptionForAnUnmappedLetter) {
  // The stored paths are absolute paths of the test's own directory on DOS drives: with the
  // letter dropped they name places in it (none of which exists but art/a.ans).
  Board board;
  const std::string c = dosPathOf(board.path(), 'C');
  const std::string d = dosPathOf(board.path(), 'd');
  const auto hint = [&board](const std::string& stored, char drive, const std::string& read) {
    return "hint: \"" + stored + "\" is on drive " + drive +
           ":, which --drive does not map, and is read as " + board.path() + read +
           "; if the board's " + drive +
           ": drive is a directory here (as under a DOS emulator), run with --drive " + drive +
           "=DIR";
  };
  const std::string hintC = hint(c + "\\BBS\\DISPLAY\\", 'C', "/BBS/DISPLAY/");
  const std::string hintD = hint(d + "\\ART\\X.ANS", 'D', "/ART/X.ANS");
  board.config(c + "\\BBS\\DISPLAY\\");
  board.file("art/a.ans", "a\r\n");
  board.list({"L", "YES", "1", c + "\\BBS\\ART\\A.ANS", d + "\\ART\\X.ANS", "NONE",
              c + "\\BBS\\ART\\B.ANS", "C:ART\\A.ANS", "NONE", "********"});
  ChildResult result = check(board);
  EXPECT_EQ(1, result.exitStatus);
  for (const std::string& expected : {hintC, hintD}) {
    std::size_t at = result.output.find(expected + "\n");
    EXPECT_NE(std::string::npos, at) << expected << "\nin\n" << result.output;
    EXPECT_EQ(at, result.output.rfind(expected.substr(0, expected.find(" is on"))))
        << "said twice:\n"
        << result.output;
  }
  EXPECT_EQ(std::string::npos, result.output.find("hint: \"C:ART"))
      << result.output;  // it names a file

  // With the letter mapped, the hint is gone.
  std::filesystem::create_directories(board.path() + "/c" + board.path() + "/BBS/DISPLAY");
  ChildResult mapped = test::runInChild(
      [] {
        DriveMap map;
        if (!addDriveMapping("C=c", map).empty()) return 3;
        const RotatorRun run(test::hostsFiles(), map, RunCaching::KeptBetweenFiles);
        return runCheck(run, fixedClock(TimeOfDay{}, tuesday), stdout);
      },
      board.path());
  EXPECT_EQ(std::string::npos, mapped.output.find("on drive C:")) << mapped.output;
  EXPECT_NE(std::string::npos, mapped.output.find("on drive D:")) << mapped.output;
}

// A variant whose every source is NONE gets no screen: it is not among the set's screens.
template <class TestBoard>
void listsOnlyTheScreensASetCanInstall() {
  TestBoard board;
  board.config("display/");
  board.file("art/a.ans", "a\r\n");
  board.list({"GOODBYE", "YES", "1", "art/a.ans", "NONE", "NONE", "NONE", "art/b.bbs", "NONE",
              "********"});
  ChildResult result = check(board);
  EXPECT_NE(std::string::npos,
            result.output.find("  screens: display/GOODBYE.ans (new) display/GOODBYE.bbs (new)\n"))
      << result.output;
  EXPECT_EQ(std::string::npos, result.output.find("GOODBYE.rip")) << result.output;
}

TEST(Check, ListsOnlyTheScreensASetCanInstall) {
  listsOnlyTheScreensASetCanInstall<Board>();
}
TEST(CheckOnMemoryHost, ListsOnlyTheScreensASetCanInstall) {
  listsOnlyTheScreensASetCanInstall<MemoryBoard>();
}

// A screen whose name matches, ignoring case, one that an earlier set makes (or one the display
// directory holds) replaces it, as in a rotation; the check remembers only the names that may
// repeat, found with a filter that a small size makes take many names for repeats, and in many
// passes: the report is the same whatever its size.
template <class TestBoard>
void screensMatchingEarlierOnesIgnoringCaseReplaceThem() {
  TestBoard board;
  board.config("DISPLAY\\");
  board.file("art/a.ans", "a\r\n");
  board.file("art/b.bbs", "b\r\n");
  board.file("display/News.ans", "old\r\n");
  std::string list;
  auto set = [&list](const std::string& name, const char* ascii) {
    list += crlfLines({name, "YES", "0", "ART\\A.ANS", ascii, "NONE", "********"});
  };
  set("logon", "ART\\B.BBS");
  for (int i = 0; i < 40; ++i) set("MENU" + std::to_string(i), "NONE");
  set("LOGON", "NONE");
  set("NEWS", "ART\\B.BBS");
  set("LoGoN", "ART\\B.BBS");
  board.file("Wallspin.dat", list);
  const std::vector<std::string> expected = {
      "  screens: display/logon.ans (new) display/logon.bbs (new)\n"
      "  installs display/logon.ans from art/a.ans\n"
      "  installs display/logon.bbs from art/b.bbs\n",
      "  screens: display/MENU0.ans (new)\n  installs display/MENU0.ans from art/a.ans\n",
      "  screens: display/MENU39.ans (new)\n  installs display/MENU39.ans from art/a.ans\n",
      "\"LOGON\", random (mode line \"YES\")\n",
      "  screens: display/logon.ans\n  installs display/logon.ans from art/a.ans\n",
      "  screens: display/News.ans display/NEWS.bbs (new)\n"
      "  installs display/News.ans from art/a.ans\n"
      "  installs display/NEWS.bbs from art/b.bbs\n",
      "  screens: display/logon.ans display/logon.bbs\n"
      "  installs display/logon.ans from art/a.ans\n"
      "  installs display/logon.bbs from art/b.bbs\n"};
  std::string first;
  for (std::size_t filterBytes : {std::size_t{1}, std::size_t{16}, defaultRepeatFilterBytes}) {
    SCOPED_TRACE("filter of " + std::to_string(filterBytes) + " bytes");
    ChildResult result = test::runInChild(
        [&] {
          return runCheck(board.run(), fixedClock(TimeOfDay{}, tuesday), stdout, {}, filterBytes);
        },
        board.path());
    EXPECT_EQ(0, result.exitStatus) << result.output;
    std::size_t at = 0;
    for (const std::string& lines : expected) {
      std::size_t found = result.output.find(lines, at);
      ASSERT_NE(std::string::npos, found) << lines << "\nnot found, in order, in\n"
                                          << result.output;
      at = found + lines.size();
    }
    if (first.empty()) first = result.output;
    EXPECT_EQ(first, result.output);
  }
}

TEST(Check, ScreensMatchingEarlierOnesIgnoringCaseReplaceThem) {
  screensMatchingEarlierOnesIgnoringCaseReplaceThem<Board>();
}
TEST(CheckOnMemoryHost, ScreensMatchingEarlierOnesIgnoringCaseReplaceThem) {
  screensMatchingEarlierOnesIgnoringCaseReplaceThem<MemoryBoard>();
}

// A new version of the list put in place while the check reads it (as wallmake puts one) is
// not the list checked: the passes that look for repeated names read the file the check holds
// open, or, once it is replaced, leave it and remember every screen.
TEST(CheckOnMemoryHost, AListReplacedBetweenItsPassesIsNotTakenForTheOneChecked) {
  for (int replacedAtOpen : {2, 3}) {
    SCOPED_TRACE("replaced before open " + std::to_string(replacedAtOpen));
    MemoryBoard board;
    board.config("DISPLAY\\");
    board.file("art/a.ans", "a\r\n");
    std::string checked;
    std::string replacement;
    auto set = [](std::string& list, const std::string& name) {
      list += crlfLines({name, "YES", "0", "ART\\A.ANS", "NONE", "NONE", "********"});
    };
    set(checked, "logon");
    for (int i = 0; i < 10; ++i) set(checked, "MENU" + std::to_string(i));
    set(checked, "LOGON");
    // No name of the new version repeats.
    for (int i = 0; i < 12; ++i) set(replacement, "OTHER" + std::to_string(i));
    board.file("Wallspin.dat", checked);
    board.host().beforeOpen("Wallspin.dat", replacedAtOpen,
                            [&] { board.file("Wallspin.dat", replacement); });
    ChildResult result = test::runInChild(
        [&] { return runCheck(board.run(), fixedClock(TimeOfDay{}, tuesday), stdout, {}, 1); },
        board.path());
    EXPECT_EQ(0, result.exitStatus) << result.output;
    EXPECT_NE(std::string::npos,
              result.output.find("Set 12 at line 78: \"LOGON\", random (mode line \"YES\")\n"))
        << result.output;
    EXPECT_NE(std::string::npos,
              result.output.find(
                  "  screens: display/logon.ans\n  installs display/logon.ans from art/a.ans\n"))
        << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("OTHER")) << result.output;
  }
}

template <class TestBoard>
void missingDataFilesAreTheRotationsMessagesOnStandardError() {
  for (bool configPresent : {false, true}) {
    TestBoard board;
    if (configPresent) board.config("display/");
    ChildResult result = check(board);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ(configPresent ? "Wallspin.dat is missing please replace\n"
                            : "Wallspin.cfg is missing please replace\n",
              result.errors);
    EXPECT_EQ(std::string::npos, result.output.find("Set 1")) << result.output;
  }
}

TEST(Check, MissingDataFilesAreTheRotationsMessagesOnStandardError) {
  missingDataFilesAreTheRotationsMessagesOnStandardError<Board>();
}
TEST(CheckOnMemoryHost, MissingDataFilesAreTheRotationsMessagesOnStandardError) {
  missingDataFilesAreTheRotationsMessagesOnStandardError<MemoryBoard>();
}

TEST(Check, NamesWhatTheUserRunningItMayNotReadOrCreate) {
  Board board;
  board.config("display/");
  board.file("art/secret.ans", "hidden\r\n");
  std::filesystem::permissions(board.path() + "/art/secret.ans", std::filesystem::perms::none);
  board.list({"L", "YES", "0", "ART\\SECRET.ANS", "NONE", "NONE", "********"});
  // As a user other than the owner of the board (root reads and writes everything).
  ChildResult result = test::runInChild(
      [] { return runCheck(test::keepingRun(), fixedClock(TimeOfDay{}, tuesday), stdout); },
      board.path(), test::dropToNobody);
  EXPECT_EQ(1, result.exitStatus) << result.output;
  for (const std::string line :
       {"    ANSI  \"ART\\SECRET.ANS\": names art/secret.ans, which cannot be read (Permission "
        "denied)",
        "  problem: the directory display does not take new files (each screen is made beside "
        "the old one)",
        "Summary: 1 set, 0 sources found, 1 naming no file, 2 NONE; 1 other problem"}) {
    EXPECT_NE(std::string::npos, result.output.find(line + "\n")) << line << "\n" << result.output;
  }
}

template <class TestBoard>
void controlBytesOfTheListNeverReachTheReport() {
  TestBoard board;
  board.config("display/");
  board.file("Wallspin.dat",
             "L\x1b[2J\x07\r\nYES\r\n0\r\nART\\\x9b"
             "31m\r\nNONE\r\nNONE\r\n********\r\n");
  ChildResult result = check(board);
  EXPECT_EQ(1, result.exitStatus);
  EXPECT_NE(std::string::npos, result.output.find("\"L\\x1B[2J\\x07\""));
  EXPECT_NE(std::string::npos, result.output.find("\"ART\\\\x9B31m\""));
  for (char c : result.output) {
    auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (byte >= 32 && byte < 127)) << static_cast<int>(byte);
  }
}

TEST(Check, ControlBytesOfTheListNeverReachTheReport) {
  controlBytesOfTheListNeverReachTheReport<Board>();
}
TEST(CheckOnMemoryHost, ControlBytesOfTheListNeverReachTheReport) {
  controlBytesOfTheListNeverReachTheReport<MemoryBoard>();
}

}  // namespace
}  // namespace wall

namespace wall {
namespace {

// A lower-case none names a file: said as such, with what NONE means; and the pick rules asked
// for are said, with what they leave a rotation to take.
TEST(Check, TellsALowerCaseNoneAndThePickRules) {
  MemoryBoard board;
  board.config("display/");
  board.file("art/a1.ans", "1\r\n");
  board.file("art/a2.ans", "2\r\n");
  board.list({"LOGON", "YES", "1", "art/a1.ans", "none", "NONE", "art/a2.ans", "NONE", "NONE",
              "********"});
  board.file("Wallspin.lst",
             "Wallspin last choices 1\r\nLOGON\r\n1\r\nart/a1.ans\r\nnone\r\nNONE\r\n");
  ChildResult result = test::runInChild(
      [&board] {
        return runCheck(board.run(), fixedClock(TimeOfDay{}, tuesday), stdout, {true, true});
      },
      board.path());
  EXPECT_EQ(1, result.exitStatus);
  EXPECT_NE(std::string::npos,
            result.output.find("    ASCII \"none\": names no file (No such file or directory)\n"
                               "      NONE means no screen only in capitals: this \"none\" is "
                               "taken as a file's name; write NONE\n"))
      << result.output;
  EXPECT_NE(std::string::npos, result.output.find("  random picks: independent picks (one "
                                                  "generator seeded once a run); no repeat"))
      << result.output;
  EXPECT_NE(std::string::npos,
            result.output.find("  a rotation takes one of 1 triple, not triple 1 (the last "
                               "run's) (independent picks)\n"))
      << result.output;
  EXPECT_EQ(std::string::npos, result.output.find("takes triple")) << result.output;
}

}  // namespace
}  // namespace wall
