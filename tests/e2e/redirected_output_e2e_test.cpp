// Wallspin drawing its screen in a real terminal while standard output or standard error goes
// elsewhere (a file, a pipe to `tee`): what is written there reaches it, and nothing of it
// lands inside the drawn screen.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "board.h"
#include "tmux_session.h"

namespace wall::test {
namespace {

const std::map<std::string, std::string> utf8Terminal = {{"TERM", "xterm-256color"},
                                                         {"LANG", "C.UTF-8"}};

// `shellLine` run with sh in `board`'s directory.
std::string in(const Board& board, const std::string& shellLine) {
  return "sh -c " + shellQuoted("cd " + shellQuoted(board.path()) + " && " + shellLine);
}

std::string rowOf(const std::vector<std::string>& rows, int row) {
  return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)]
                                                          : "";
}

TEST(RedirectedOutputE2e, WarningsReachARedirectedStandardErrorWhileTheScreenIsDrawn) {
  const struct {
    const char* what;
    bool list;
    const char* errors;
  } cases[] = {
      {"a source that names no file", true,
       "wallspin: warning: set LOGON, ASCII source art/missing.bbs skipped: cannot open "
       "art/missing.bbs: No such file or directory\n"},
      {"no list", false, "Wallspin.dat is missing please replace\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.config("display/");
    board.file("art/a.ans", "a\r\n");
    if (c.list)
      board.list({"LOGON", "YES", "0", "art/a.ans", "art/missing.bbs", "NONE", "********"});
    TmuxSession session(in(board, "exec " WALL_WALLSPIN_BIN " --verbose >out 2>err"), utf8Terminal);
    ASSERT_EQ(0, session.waitForExit());
    EXPECT_EQ(c.errors, board.read("err"));
    const std::string screen = session.capture();
    EXPECT_TRUE(screen.starts_with("Wallspin version")) << screen;  // the screen was drawn
    EXPECT_EQ(std::string::npos, screen.find("warning")) << screen;
    EXPECT_EQ(c.list ? "display/LOGON.ans from art/a.ans\n" : "", board.read("out"));
  }
}

TEST(RedirectedOutputE2e, VerboseLinesThroughAPipeComeUnderTheFrame) {
  Board board;
  board.config("display/");
  board.file("art/a.ans", "a\r\n");
  board.file("art/b.bbs", "b\r\n");
  board.list({"LOGON", "YES", "0", "art/a.ans", "art/b.bbs", "NONE", "********", "NEWS", "YES", "0",
              "art/a.ans", "NONE", "NONE", "********"});
  TmuxSession session(in(board, WALL_WALLSPIN_BIN " --verbose | tee log"), utf8Terminal);
  ASSERT_EQ(0, session.waitForExit());
  const std::string lines =
      "display/LOGON.ans from art/a.ans\n"
      "display/LOGON.bbs from art/b.bbs\n"
      "display/NEWS.ans from art/a.ans\n";
  EXPECT_EQ(lines, board.read("log"));
  const std::vector<std::string> rows = session.rows();
  // The frame as drawn, its report row the last report's, and the lines under it.
  EXPECT_TRUE(rowOf(rows, 1).starts_with("Wallspin version")) << session.capture();
  EXPECT_TRUE(rowOf(rows, 12).starts_with("   ║Done Rotating NEWS with art/a.ans"))
      << session.capture();
  EXPECT_TRUE(rowOf(rows, 17).starts_with("   ╚")) << session.capture();
  for (int row = 1; row <= 17; ++row) {
    EXPECT_EQ(std::string::npos, rowOf(rows, row).find(" from ")) << row << "\n"
                                                                  << session.capture();
  }
  EXPECT_EQ("display/LOGON.ans from art/a.ans", rowOf(rows, 18));
  EXPECT_EQ("display/LOGON.bbs from art/b.bbs", rowOf(rows, 19));
  EXPECT_EQ("display/NEWS.ans from art/a.ans", rowOf(rows, 20));
  EXPECT_EQ("", rowOf(rows, 21));
}

TEST(RedirectedOutputE2e, AFatalStopWithOutputRedirectedIsShownAndWrittenThere) {
  Board board;
  board.config("nodir/");
  board.file("art/a.ans", "a\r\n");
  board.list({"LOGON", "YES", "0", "art/a.ans", "NONE", "NONE", "********"});
  TmuxSession session(in(board, "exec " WALL_WALLSPIN_BIN " >out"), utf8Terminal);
  ASSERT_EQ(3, session.waitForExit());
  // The file gets the line exactly as a run without a terminal writes it.
  const std::string written = board.read("out");
  EXPECT_TRUE(
      std::regex_match(written, std::regex("Runtime error 003 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << written;
  // The screen shows it at its cursor, where the title screen left it, and the words below.
  const std::vector<std::string> rows = session.rows();
  EXPECT_EQ(written.substr(0, written.size() - 2), rowOf(rows, 7).substr(0, written.size() - 2))
      << session.capture();
  EXPECT_TRUE(rowOf(rows, 17).starts_with("   ╚")) << session.capture();
  EXPECT_EQ("wallspin: cannot create nodir/LOGON.ans: No such file or directory (error 3)",
            rowOf(rows, 18));
  EXPECT_EQ("", rowOf(rows, 19));
}

}  // namespace
}  // namespace wall::test
