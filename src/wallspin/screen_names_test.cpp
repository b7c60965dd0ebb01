#include "wallspin/screen_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "board.h"
#include "child_process.h"
#include "console/console.h"
#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "host/drive_map.h"
#include "host_run.h"
#include "outcome.h"
#include "wallspin/check.h"
#include "wallspin/rotation.h"

namespace wall {
namespace {

// The three installed names of `screenName`, "-" for a variant not installed.
std::string namesOf(const ScreenNames& names, std::string_view screenName) {
  std::string text;
  for (ScreenVariant variant : screenVariants) {
    std::optional<std::string> name = names.nameOf(screenName, variant);
    text += (text.empty() ? "" : " ") + (name ? *name : std::string("-"));
  }
  return text;
}

TEST(ScreenNames, WithoutTheOptionTheNamesAreTheScreenNameAndItsExtension) {
  EXPECT_EQ("LOGON.ans LOGON.bbs LOGON.rip", namesOf(ScreenNames(), "LOGON"));
  EXPECT_EQ("Sub\\Logon.ans Sub\\Logon.bbs Sub\\Logon.rip", namesOf(ScreenNames(), "Sub\\Logon"));
  EXPECT_EQ(".ans .bbs .rip", namesOf(ScreenNames(), ""));
}

TEST(ScreenNames, PresetsAndPatternsGiveTheirNames) {
  const struct {
    std::string value;
    std::string screenName;
    std::string names;
  } cases[] = {
      {"ans-bbs-rip", "LOGON", "LOGON.ans LOGON.bbs LOGON.rip"},
      {"ans-asc", "LOGON", "LOGON.ans LOGON.asc -"},
      {"ans-asc-rip", "LOGON", "LOGON.ans LOGON.asc LOGON.rip"},
      {"ans-msg", "LOGON", "LOGON.ans LOGON.msg -"},
      {"ascii={name}.asc", "LOGON", "LOGON.ans LOGON.asc LOGON.rip"},
      {"rip=", "LOGON", "LOGON.ans LOGON.bbs -"},
      {"ansi={name-lower}.ans,ascii={NAME}.ASC,rip=", "LoGon", "logon.ans LOGON.ASC -"},
      {"ansi={name}1.ans,ascii={name}2.ans,rip={name}3.ans", "news",
       "news1.ans news2.ans news3.ans"},
      // ASCII case only: code page 437 letters stay as they are.
      {"ansi={NAME}.ans,ascii={name-lower}.asc", "\x84x", "\x84X.ans \x84x.asc \x84x.rip"},
      {"ansi=welcome,ascii=", "LOGON", "welcome - LOGON.rip"},
      {"ansi={name}{name}.ans", "AB", "ABAB.ans AB.bbs AB.rip"},
      {"ansi={name}}.ans", "A", "A}.ans A.bbs A.rip"},
  };
  for (const auto& c : cases) {
    ParsedScreenNames parsed = parseScreenNames(c.value);
    ASSERT_EQ("", parsed.error) << c.value;
    EXPECT_EQ(c.names, namesOf(parsed.names, c.screenName)) << c.value;
  }
}

// Each preset also goes by the board it was made for, in any case.
TEST(ScreenNames, PresetsGoAlsoByTheirBoardsNames) {
  const struct {
    const char* board;
    const char* preset;
  } cases[] = {
      {"mystic", "ans-asc"},         {"Mystic", "ans-asc"}, {"synchronet", "ans-asc-rip"},
      {"SYNCHRONET", "ans-asc-rip"}, {"wwiv", "ans-msg"},   {"WWIV", "ans-msg"},
  };
  for (const auto& c : cases) {
    ParsedScreenNames byBoard = parseScreenNames(c.board);
    ASSERT_EQ("", byBoard.error) << c.board;
    ParsedScreenNames byName = parseScreenNames(c.preset);
    EXPECT_EQ(byName.names.patterns, byBoard.names.patterns) << c.board;
    EXPECT_EQ(c.preset, byBoard.names.preset) << c.board;
  }
  EXPECT_FALSE(parseScreenNames("ANS-ASC").error.empty());  // the names of the files: exact
}

TEST(ScreenNames, PatternsThatCouldLeaveTheDirectoryOrNameNoFileAreRefused) {
  const struct {
    std::string value;
    std::string error;
  } cases[] = {
      {"", "needs patterns (ansi=...,ascii=...,rip=...) or a preset"},
      {"pcboard",
       "unknown preset 'pcboard' (presets: ans-bbs-rip, ans-asc (mystic), ans-asc-rip "
       "(synchronet), ans-msg (wwiv); or patterns"},
      {"mystic-bbs", "unknown preset 'mystic-bbs'"},
      {"ansi={name}/x.ans", "the ansi pattern '{name}/x.ans' holds a separator"},
      {"ascii=..\\{name}.asc", "the ascii pattern '..\\{name}.asc' holds a separator"},
      {"rip=..", "the rip pattern '..' holds \"..\""},
      {"rip={name}..rip", "the rip pattern '{name}..rip' holds \"..\""},
      {"ansi=.", "the ansi pattern '.' names the display directory itself"},
      {"ansi=C:{name}.ans", "the ansi pattern 'C:{name}.ans' holds \":\""},
      {"ansi={name}\t.ans", "the ansi pattern '{name}\t.ans' holds a control character"},
      {"ansi={Name}.ans", "the ansi pattern '{Name}.ans' holds the unknown placeholder '{Name}'"},
      {"ansi={name.ans", "the ansi pattern '{name.ans' holds the unknown placeholder '{name.ans'"},
      {"ansi=" + std::string(256, 'x'),
       "the ansi pattern '" + std::string(256, 'x') + "' is longer"},
      {"ansi=,ascii=,rip=", "installs no variant at all"},
      {"ansi=a,ansi=b", "the ansi pattern is given twice"},
      {"asc={name}.asc", "unknown variant 'asc'"},
      {"ansi={name}.ans,", "the part '' is no variant=pattern"},
      {"ansi={name}.ans,ans-asc", "the part 'ans-asc' is no variant=pattern"},
      // Every name made would be one of the program's own, which a later run may remove.
      {"ansi=.wall-AbCdEf", "the ansi pattern '.wall-AbCdEf' begins with \".wall-\""},
      {"ascii=.WALL-{name}", "the ascii pattern '.WALL-{name}' begins with \".wall-\""},
      {"rip=.wall-lock", "the rip pattern '.wall-lock' begins with \".wall-\""},
      // One would replace the other in the display directory, whose names match ignoring case.
      {"ascii={name}.ans", "the ansi and ascii patterns name the same file"},
      {"ansi={NAME}.ANS,rip={name-lower}.ans", "the ansi and rip patterns name the same file"},
  };
  for (const auto& c : cases) {
    ParsedScreenNames parsed = parseScreenNames(c.value);
    EXPECT_TRUE(parsed.error.starts_with(c.error)) << c.value << ": " << parsed.error;
    EXPECT_EQ(std::string::npos, parsed.error.find('\n')) << c.value;
  }
}

TEST(ScreenNames, DestinationsStayInsideTheDisplayDirectory) {
  ScreenNames names = parseScreenNames("ans-asc").names;
  std::optional<ScreenDestination> ascii =
      installedDestination("C:\\BBS\\TEXT\\", names, "LOGON", ScreenVariant::Ascii, DriveMap());
  ASSERT_TRUE(ascii);
  EXPECT_EQ("C:\\BBS\\TEXT\\LOGON.asc", ascii->path);
  EXPECT_EQ(ErrorNumber::None, ascii->errorNumber);
  EXPECT_FALSE(installedDestination("text/", names, "LOGON", ScreenVariant::Rip, DriveMap()));
  // The screen name is checked where it is joined, whatever the pattern.
  EXPECT_EQ(
      ErrorNumber::AccessDenied,
      installedDestination("text/", names, "..\\x", ScreenVariant::Ansi, DriveMap())->errorNumber);
  EXPECT_EQ(ErrorNumber::PathNotFound, installedDestination("text/", names, std::string(252, 'x'),
                                                            ScreenVariant::Ansi, DriveMap())
                                           ->errorNumber);
}

// A source of every kind of line: CR LF, a lone CR, a lone LF inside a line, a row longer than
// 255 bytes, no line end at the end; and the bytes a rotation makes of it.
const std::string awkwardSource =
    "one\r\ntwo\rthree\nstill three\r\n" + std::string(300, 'x') + "\x1b[0mend";
const std::string awkwardCopy =
    "one\r\ntwo\r\nthree\nstill three\r\n" + std::string(300, 'x') + "\x1b[0mend\r\n";

int rotateWith(const ScreenNames& names, const DriveMap& drives = DriveMap()) {
  Console console(ConsoleIo{});
  return test::statusOf([&] {
    const RotatorRun run(test::hostsFiles(), drives, RunCaching::KeptBetweenFiles, names);
    return runRotation(run, console, fixedClock(TimeOfDay{}, 0));
  });
}

TEST(ScreenNamesRotation, EachPresetAndAPatternInstallTheirNamesByteForByte) {
  const struct {
    std::string value;                          // empty: no --names
    std::string installed;                      // the display directory afterwards
    std::map<std::string, std::string> copies;  // name -> whose copy it is
  } cases[] = {
      {"",
       "LOGON.ans,LOGON.bbs,LOGON.rip,keep.asc",
       {{"LOGON.ans", "a"}, {"LOGON.bbs", "b"}, {"LOGON.rip", "r"}}},
      {"ans-bbs-rip",
       "LOGON.ans,LOGON.bbs,LOGON.rip,keep.asc",
       {{"LOGON.ans", "a"}, {"LOGON.bbs", "b"}, {"LOGON.rip", "r"}}},
      {"ans-asc", "LOGON.ans,LOGON.asc,keep.asc", {{"LOGON.ans", "a"}, {"LOGON.asc", "b"}}},
      {"ans-asc-rip",
       "LOGON.ans,LOGON.asc,LOGON.rip,keep.asc",
       {{"LOGON.ans", "a"}, {"LOGON.asc", "b"}, {"LOGON.rip", "r"}}},
      {"ans-msg", "LOGON.ans,LOGON.msg,keep.asc", {{"LOGON.ans", "a"}, {"LOGON.msg", "b"}}},
      {"ansi={name-lower}.ans,ascii={NAME}1.TXT,rip=",
       "LOGON1.TXT,keep.asc,logon.ans",
       {{"logon.ans", "a"}, {"LOGON1.TXT", "b"}}},
  };
  for (const auto& c : cases) {
    test::Board board;
    board.config("display/");
    board.file("art/a.ans", "ansi " + awkwardSource);
    board.file("art/b.asc", "ascii " + awkwardSource);
    board.file("art/r.rip", "rip " + awkwardSource);
    board.file("display/keep.asc", "not ours\r\n");
    board.list({"LOGON", "YES", "0", "ART\\A.ANS", "ART\\B.ASC", "ART\\R.RIP", "********"});
    ScreenNames names;
    if (!c.value.empty()) {
      ParsedScreenNames parsed = parseScreenNames(c.value);
      ASSERT_EQ("", parsed.error) << c.value;
      names = parsed.names;
    }
    ASSERT_EQ(0, rotateWith(names)) << c.value;
    EXPECT_EQ(c.installed, test::listDirectory("display")) << c.value;
    const std::map<std::string, std::string> words = {
        {"a", "ansi "}, {"b", "ascii "}, {"r", "rip "}};
    for (const auto& [name, whose] : c.copies) {
      EXPECT_EQ(words.at(whose) + awkwardCopy, board.read("display/" + name))
          << c.value << " " << name;
    }
    EXPECT_EQ("not ours\r\n", board.read("display/keep.asc"));
  }
}

TEST(ScreenNamesRotation, ANameMadeByHandInAnotherCaseIsReplacedUnderItsOwnName) {
  test::Board board;
  board.config("DISPLAY\\");
  board.file("art/logon.asc", "new\r\n");
  board.file("art/logon.rip", "rip\r\n");
  board.file("display/LOGON.ASC", "made by hand\r\n");
  board.file("display/logon.rip", "old rip\r\n");
  board.list({"logon", "YES", "0", "NONE", "ART\\LOGON.ASC", "ART\\LOGON.RIP", "********"});
  ASSERT_EQ(0, rotateWith(parseScreenNames("ans-asc").names));
  EXPECT_EQ("LOGON.ASC,logon.rip", test::listDirectory("display"));
  EXPECT_EQ("new\r\n", board.read("display/LOGON.ASC"));
  // A variant the board does not use is left as it is, though its source exists.
  EXPECT_EQ("old rip\r\n", board.read("display/logon.rip"));
}

// Patterns that meet for one screen name ("a" + "{name}" and "{name}" + "a" for the screen "a")
// would make one variant replace the other: the rotation stops there with error 5, leaving the
// screens before it installed and that screen's old file as it was.
TEST(ScreenNamesRotation, TwoVariantsOnOneFileAreRefused) {
  test::Board board;
  board.config("display/");
  board.file("art/b.ans", "b ansi\r\n");
  board.file("art/a.ans", "a ansi\r\n");
  board.file("art/a.asc", "a ascii\r\n");
  board.file("display/aa", "old\r\n");
  board.list({"b", "YES", "0", "ART\\B.ANS", "NONE", "NONE", "********",  //
              "a", "YES", "0", "ART\\A.ANS", "ART\\A.ASC", "NONE", "********"});
  ParsedScreenNames parsed = parseScreenNames("ansi=a{name},ascii={name}a,rip=");
  ASSERT_EQ("", parsed.error);
  EXPECT_EQ(numberOf(ErrorNumber::AccessDenied), rotateWith(parsed.names));
  EXPECT_EQ("b ansi\r\n", board.read("display/ab"));
  EXPECT_EQ("old\r\n", board.read("display/aa"));
}

TEST(ScreenNamesRotation, AMappedDriveHoldsTheSourcesAndTheDisplayDirectory) {
  test::Board board;
  std::filesystem::create_directory("dos");
  std::filesystem::create_directory("dos/c");
  std::filesystem::create_directory("dos/c/bbs");
  std::filesystem::create_directory("dos/c/bbs/art");
  std::filesystem::create_directory("dos/c/bbs/text");
  board.file("dos/c/bbs/art/logon1.ans", "on drive c\r\n");
  board.file("dos/c/bbs/text/logon.ans", "old\r\n");
  board.file("Wallspin.cfg", test::crlfLines({"Board", "Sysop", "C:\\BBS\\TEXT\\"}));
  board.list({"LOGON", "YES", "0", "C:\\BBS\\ART\\LOGON1.ANS", "c:BBS\\ART\\LOGON1.ASC", "NONE",
              "********"});
  board.file("dos/c/bbs/art/logon1.asc", "ascii on c\r\n");
  DriveMap map;
  ASSERT_EQ("", addDriveMapping("C=" + board.path() + "/dos/c", map));
  int status = rotateWith(parseScreenNames("ans-asc").names, map);
  ASSERT_EQ(0, status);
  // The existing screen replaced under its own name, the new one made with the name as joined.
  EXPECT_EQ("LOGON.asc,logon.ans", test::listDirectory("dos/c/bbs/text"));
  EXPECT_EQ("on drive c\r\n", board.read("dos/c/bbs/text/logon.ans"));
  EXPECT_EQ("ascii on c\r\n", board.read("dos/c/bbs/text/LOGON.asc"));
}

TEST(ScreenNamesCheck, ReportsTheScreensAndRefusalsOfTheRotation) {
  test::Board board;
  board.config("display/");
  board.file("art/a.ans", "a\r\n");
  board.file("display/logon.ASC", "old\r\n");
  board.list({"LOGON",         "YES",      "0",          "ART\\A.ANS", "NONE",
              "ART\\GONE.RIP", "********", "..\\OUT",    "YES",        "0",
              "ART\\A.ANS",    "NONE",     "NONE",       "********",   std::string(250, 'L'),
              "YES",           "0",        "ART\\A.ANS", "NONE",       "NONE",
              "********"});
  ScreenNames names = parseScreenNames("ans-asc").names;
  test::ChildResult result = test::runInChild(
      [&names] { return runCheck(test::keepingRun(names), fixedClock(TimeOfDay{}, 0), stdout); },
      board.path());
  const std::string& report = result.output;
  EXPECT_EQ(1, result.exitStatus);
  // The RIP source names no file, but the board has no RIP screen: nothing to report of it.
  EXPECT_NE(std::string::npos,
            report.find("    RIP   \"ART\\GONE.RIP\": not installed (the installed names have "
                        "no such screen)\n  screens: display/LOGON.ans (new)\n"))
      << report;
  EXPECT_NE(
      std::string::npos,
      report.find(
          "    RIP   \"NONE\": NONE\n  problem: the name of a screen of this set would leave the "
          "display directory: a rotation that installs it stops with error 5\n"
          "  a rotation stops here with error 5 (the name of its screen "
          "leaves the display directory): the sets after it are not rotated\n"))
      << report;
  EXPECT_NE(std::string::npos,
            report.find("  problem: the name of a screen of this set is longer than 255 bytes: a "
                        "rotation that installs it stops with error 3\n"
                        "  not rotated: a rotation stops before this set\n"))
      << report;
  EXPECT_NE(std::string::npos,
            report.find(" 0 naming no file, 5 NONE; 2 other problems; 1 not installed\n"))
      << report;
}

}  // namespace
}  // namespace wall
