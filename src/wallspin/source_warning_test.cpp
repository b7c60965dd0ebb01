/*
 * Checks the warning's text by calling its builder, then runs the built program to see when
 * warnings appear. The program runs headless, so its standard error is captured and can be
 * compared whole, order included.
 */
#include "wallspin/source_warning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "board.h"
#include "child_process.h"

namespace wall {
namespace {

using test::Board;

TEST(SourceWarning, NamesTheSetTheVariantAndBothPaths) {
  struct Case {
    const char* screen;
    ScreenVariant variant;
    std::string stored;
    const char* failure;
    const char* line;
  };
  // An empty failure falls back to a general reason, and an ESC in the stored path must come out
  // as visible text.
  const Case cases[] = {
      {"LOGON", ScreenVariant::Ansi, "ART\\LOGON1.ANS",
       "cannot open art/LOGON1.ANS: No such file or directory",
       "wallspin: warning: set LOGON, ANSI source ART\\LOGON1.ANS skipped: cannot open "
       "art/LOGON1.ANS: No such file or directory\n"},
      {"NEWS", ScreenVariant::Ascii, "x", "f",
       "wallspin: warning: set NEWS, ASCII source x skipped: f\n"},
      {"NEWS", ScreenVariant::Ascii, "x", "",
       "wallspin: warning: set NEWS, ASCII source x skipped: it cannot be opened\n"},
      {"BYE", ScreenVariant::Rip, "\x1b[2J", "f",
       "wallspin: warning: set BYE, RIP source \\x1B[2J skipped: f\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line, skippedSourceWarning(c.screen, c.variant, c.stored, c.failure)) << c.line;
  }
}

TEST(SourceWarning, AHeadlessRunNamesEverySourceItCouldNotOpen) {
  Board board;
  board.config("display/");
  board.file("art/logon.ans", "logon\r\n");
  // A directory under a source's name exists but cannot be read as a file, so it must be warned of
  // with a reason of its own.
  std::filesystem::create_directory("art/folder.rip");
  board.list({"LOGON", "YES", "0", "ART\\LOGON.ANS", "ART\\LOGOM.BBS", "art/folder.rip", "********",
              "NEWS", "YES", "0", "NONE", "NOWHERE\\NEWS.BBS", "", "********"});
  // Skipped sources do not fail the run: the status stays 0 and the warnings go to standard error
  // alone.
  test::ChildResult run = test::runProgramHeadless({WALL_WALLSPIN_BIN}, board.path());
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.output);
  // Not NONE, not the empty path that names nothing, not the file found.
  EXPECT_EQ(
      "wallspin: warning: set LOGON, ASCII source ART\\LOGOM.BBS skipped: cannot open "
      "art/LOGOM.BBS: No such file or directory\n"
      "wallspin: warning: set LOGON, RIP source art/folder.rip skipped: cannot open "
      "art/folder.rip: Is a directory\n"
      "wallspin: warning: set NEWS, ASCII source NOWHERE\\NEWS.BBS skipped: cannot open "
      "NOWHERE/NEWS.BBS: No such file or directory\n",
      run.errors);
  // The set with two bad sources still gets its good one installed, and nothing is created for the
  // others.
  EXPECT_EQ("logon\r\n", board.read("display/LOGON.ans"));
  EXPECT_EQ("LOGON.ans", test::listDirectory("display"));
}

TEST(SourceWarning, ARunWithEverySourceFoundSaysNothing) {
  Board board;
  board.config("display/");
  board.file("art/logon.ans", "logon\r\n");
  // NONE is a deliberate gap, so two of them beside a found source must give no warning.
  board.list({"LOGON", "YES", "0", "ART\\LOGON.ANS", "NONE", "NONE", "********"});
  test::ChildResult run = test::runProgramHeadless({WALL_WALLSPIN_BIN}, board.path());
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.errors);
  EXPECT_EQ("logon\r\n", board.read("display/LOGON.ans"));
}

}  // namespace
}  // namespace wall
