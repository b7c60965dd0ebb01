#include "wallspin/pick_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "host_run.h"
#include "memory_host.h"
#include "outcome.h"
#include "wallspin/rotation.h"

namespace wall {
namespace {

using test::MemoryBoard;

// LOGON and GOODBYE, three choices each; each source holds its own name.
void putTwoSets(MemoryBoard& board, const std::string& display = "display/") {
  board.config(display);
  for (const char* set : {"logon", "goodbye"}) {
    for (int i = 1; i <= 3; ++i) {
      const std::string name = "art/" + std::string(set) + std::to_string(i) + ".ans";
      board.file(name, name + "\r\n");
    }
  }
  board.list({"LOGON",
              "YES",
              "2",
              "art/logon1.ans",
              "NONE",
              "NONE",
              "art/logon2.ans",
              "NONE",
              "NONE",
              "art/logon3.ans",
              "NONE",
              "NONE",
              "********",
              "GOODBYE",
              "YES",
              "2",
              "art/goodbye1.ans",
              "NONE",
              "NONE",
              "art/goodbye2.ans",
              "NONE",
              "NONE",
              "art/goodbye3.ans",
              "NONE",
              "NONE",
              "********"});
}

struct Rotated {
  int status = -1;
  std::vector<std::string> warnings;
};

Rotated rotate(const RotatorRun& run, TimeOfDay time, const PickRules& rules) {
  Console console(ConsoleIo{});
  Rotated rotated;
  WarningLine warn = [&rotated](const std::string& line) { rotated.warnings.push_back(line); };
  rotated.status = test::statusOf(
      [&] { return runRotation(run, console, fixedClock(time, 0), {}, rules, warn); });
  return rotated;
}

// The choice installed for `screen`: the digit of its source's name.
char installedChoice(const MemoryBoard& board, const std::string& screen) {
  const std::string copy = board.read("display/" + screen + ".ans");
  return copy.size() > 5 ? copy[copy.size() - 7] : '?';
}

TimeOfDay timeNumber(int i) {
  return TimeOfDay{i % 24, (i * 7) % 60, (i * 13) % 60, (i * 31) % 100};
}

// Sets with the same number of choices pair by default (each seeded anew from the clock); with
// independent picks every pair of choices comes up.
TEST(PickRules, IndependentPicksUnpairSetsOfEqualCounts) {
  for (bool independent : {false, true}) {
    MemoryBoard board;
    putTwoSets(board);
    std::set<std::pair<char, char>> pairs;
    for (int i = 0; i < 120; ++i) {
      ASSERT_EQ(0, rotate(board.run(), timeNumber(i), {independent, false}).status);
      pairs.insert({installedChoice(board, "LOGON"), installedChoice(board, "GOODBYE")});
    }
    if (!independent) {
      EXPECT_EQ((std::set<std::pair<char, char>>{{'1', '1'}, {'2', '2'}, {'3', '3'}}), pairs);
    } else {
      EXPECT_EQ(9u, pairs.size());
    }
  }
}

TEST(PickRules, TheDefaultIsTheGeneratorSeededForEverySet) {
  // At 12:34:56.78 the seed's first draw for 3 choices is 2: the third triple, for both sets.
  MemoryBoard board;
  putTwoSets(board);
  ASSERT_EQ(0, rotate(board.run(), TimeOfDay{12, 34, 56, 78}, {}).status);
  EXPECT_EQ('3', installedChoice(board, "LOGON"));
  EXPECT_EQ('3', installedChoice(board, "GOODBYE"));
  EXPECT_EQ("<missing>", board.read("Wallspin.lst"));
}

TEST(PickRules, NoRepeatNeverTakesLastRunsChoice) {
  for (bool independent : {false, true}) {
    MemoryBoard board;
    putTwoSets(board);
    // A set of one choice takes it every time.
    board.file("art/only.ans", "only\r\n");
    board.file("Wallspin.dat",
               board.read("Wallspin.dat") +
                   "ONE\r\nYES\r\n0\r\nart/only.ans\r\nNONE\r\nNONE\r\n********\r\n");
    Rotated first = rotate(board.run(), timeNumber(0), {independent, true});
    ASSERT_EQ(0, first.status);
    ASSERT_EQ(1u, first.warnings.size());
    EXPECT_NE(std::string::npos, first.warnings[0].find("no record of the last run's choices"))
        << first.warnings[0];
    char logon = installedChoice(board, "LOGON");
    char goodbye = installedChoice(board, "GOODBYE");
    for (int i = 1; i < 40; ++i) {
      Rotated next = rotate(board.run(), timeNumber(i), {independent, true});
      ASSERT_EQ(0, next.status);
      EXPECT_TRUE(next.warnings.empty()) << next.warnings.front();
      EXPECT_NE(logon, installedChoice(board, "LOGON")) << i;
      EXPECT_NE(goodbye, installedChoice(board, "GOODBYE")) << i;
      EXPECT_EQ("only\r\n", board.read("display/ONE.ans"));
      logon = installedChoice(board, "LOGON");
      goodbye = installedChoice(board, "GOODBYE");
    }
  }
}

TEST(PickRules, ADamagedRecordIsIgnoredWithAWarning) {
  for (const char* record : {"not a record\r\n", "Wallspin last choices 1\r\nLOGON\r\nx\r\n",
                             "Wallspin last choices 1\r\nLOGON\r\n2\r\nart/logon2.ans\r\n"}) {
    MemoryBoard board;
    putTwoSets(board);
    board.file("Wallspin.lst", record);
    Rotated run = rotate(board.run(), timeNumber(5), {false, true});
    ASSERT_EQ(0, run.status);
    ASSERT_EQ(1u, run.warnings.size()) << record;
    EXPECT_NE(std::string::npos, run.warnings[0].find("Wallspin.lst is damaged"))
        << run.warnings[0];
    // The run's own record replaces it.
    EXPECT_EQ(0u, board.read("Wallspin.lst").find("Wallspin last choices 1\r\nLOGON\r\n"));
  }
}

TEST(PickRules, ATripleMovedInTheListIsStillNotRepeated) {
  MemoryBoard board;
  putTwoSets(board);
  // Last run took art/logon2.ans, which now stands first.
  board.file("Wallspin.lst",
             "Wallspin last choices 1\r\nLOGON\r\n2\r\nart/logon2.ans\r\nNONE\r\nNONE\r\n");
  board.list({"LOGON", "YES", "1", "art/logon2.ans", "NONE", "NONE", "art/logon1.ans", "NONE",
              "NONE", "********"});
  for (int i = 0; i < 20; ++i) {
    board.file("Wallspin.lst",
               "Wallspin last choices 1\r\nLOGON\r\n2\r\nart/logon2.ans\r\nNONE\r\nNONE\r\n");
    ASSERT_EQ(0, rotate(board.run(), timeNumber(i), {false, true}).status);
    EXPECT_EQ('1', installedChoice(board, "LOGON")) << i;
  }
}

TEST(PickRules, ADisplayDirectoryWithoutItsSeparatorIsWarnedOfOnce) {
  MemoryBoard board;
  putTwoSets(board, "disp");
  Rotated run = rotate(board.run(), timeNumber(1), {});
  ASSERT_EQ(0, run.status);
  ASSERT_EQ(1u, run.warnings.size());
  EXPECT_EQ(0u, run.warnings[0].find("wallspin: warning: the display directory 'disp' (line 3 of "
                                     "Wallspin.cfg) does not end in a separator"))
      << run.warnings[0];
  EXPECT_NE(std::string::npos, run.warnings[0].find(": dispLOGON.ans and so on"))
      << run.warnings[0];
  EXPECT_EQ('\n', run.warnings[0].back());
  for (const char* display : {"disp/", "DISP\\", "C:", ""}) {
    MemoryBoard fine;
    putTwoSets(fine, display);
    EXPECT_TRUE(rotate(fine.run(), timeNumber(1), {}).warnings.empty()) << display;
  }
}

TEST(PickRules, DescribedForTheCheckAndTheGallery) {
  EXPECT_EQ(0u, PickRules{}.described().find("each random set's generator seeded anew"));
  EXPECT_EQ(0u, (PickRules{true, false}.described().find("independent picks")));
  EXPECT_NE(std::string::npos, (PickRules{false, true}.described().find("no repeat")));
}

}  // namespace
}  // namespace wall
