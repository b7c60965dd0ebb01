// The rotator in a real terminal: reports, by-day lines and messages where and in the colours
// a sysop sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"
#include "tmux_session.h"

namespace wall::test {
namespace {

std::string rowOf(const TmuxSession& session, int row) {
  std::vector<std::string> rows = session.rows();
  return row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)] : "";
}

// The glyphs of `length` cells of `row` from `column`.
std::string cellText(const TmuxSession& session, int column, int row, int length) {
  std::vector<std::vector<PaneCell>> cells = session.cells();
  std::string text;
  for (int c = column; c < column + length; ++c) {
    const auto& line = cells.at(static_cast<std::size_t>(row - 1));
    text += c <= static_cast<int>(line.size()) ? line[static_cast<std::size_t>(c - 1)].glyph : " ";
  }
  return text;
}

std::string wallspinIn(const Board& board) {
  return "sh -c " +
         shellQuoted("cd " + shellQuoted(board.path()) + " && exec " + WALL_WALLSPIN_BIN);
}

TEST(WallspinE2e, ReportsInLightBlueInTheLowerBox) {
  Board board;
  board.config("display/");
  board.file("art/a.ans", "\x1b[1;31mANSI\r\n");
  board.file("art/a.bbs", "ascii\r\n");
  board.file("art/sun.ans", "sunday\r\n");
  board.list({"LOGON",       "YES",  "0",    "art/a.ans",   "art/a.bbs", "NONE", "********",  //
              "NEWS",        "NO",                                                            //
              "art/sun.ans", "NONE", "NONE", "art/sun.ans", "NONE",      "NONE",              //
              "art/sun.ans", "NONE", "NONE", "art/sun.ans", "NONE",      "NONE",              //
              "art/sun.ans", "NONE", "NONE", "art/sun.ans", "NONE",      "NONE",              //
              "art/sun.ans", "NONE", "NONE", "********"});
  TmuxSession session(wallspinIn(board));
  ASSERT_EQ(0, session.waitForExit());
  // The last report stands at 5,12 over the earlier ones; the by-day line below it at 1,13.
  EXPECT_EQ("║Done Rotating NEWS with art/sun.ans     ", cellText(session, 4, 12, 41));
  EXPECT_TRUE(rowOf(session, 13).starts_with("art/sun.ansNONENONE")) << rowOf(session, 13);
  for (int column : {5, 20, 39}) {  // the letters; blanks show no foreground
    PaneCell cell = session.cellAt(column, 12);
    EXPECT_EQ(9, cell.foreground) << column;
    EXPECT_FALSE(cell.blink) << column;
  }
  EXPECT_EQ(9, session.cellAt(1, 13).foreground);
  EXPECT_EQ("sunday\r\n", board.read("display/NEWS.ans"));
  EXPECT_EQ("ascii\r\n", board.read("display/LOGON.bbs"));
}

TEST(WallspinE2e, FirstByDayLineStandsOnRowSeven) {
  Board board;
  board.config("display/");
  std::vector<std::string> lines = {"NEWS", "NO"};
  for (int day = 0; day < 7; ++day) {
    for (const char* variant : {"a", "b", "c"}) lines.push_back("NONE" + std::string(variant));
  }
  lines.push_back("********");
  std::string list;
  for (const std::string& line : lines) list += line + "\r\n";
  board.file("Wallspin.dat", list);
  TmuxSession session(wallspinIn(board));
  ASSERT_EQ(0, session.waitForExit());
  // Nothing is installed (no such files), and the three paths run together at 1,7.
  EXPECT_TRUE(rowOf(session, 7).starts_with("NONEaNONEbNONEc")) << rowOf(session, 7);
  EXPECT_EQ(9, session.cellAt(1, 7).foreground);
  EXPECT_EQ("", listDirectory("display"));
}

TEST(WallspinE2e, MissingFilesBlinkInLightRed) {
  for (bool configPresent : {false, true}) {
    Board board;
    if (configPresent) board.config("display/");
    const std::string message = configPresent ? "Wallspin.dat is missing please replace"
                                              : "Wallspin.cfg is missing please replace";
    TmuxSession session(wallspinIn(board));
    ASSERT_EQ(0, session.waitForExit());
    // At column 8 of row 14, inside the lower box whose side stays at column 4.
    EXPECT_EQ("║   " + message, cellText(session, 4, 14, 4 + static_cast<int>(message.size())));
    PaneCell cell = session.cellAt(8, 14);
    EXPECT_EQ(12, cell.foreground);
    EXPECT_TRUE(cell.blink);
    EXPECT_EQ(1, session.cellAt(4, 14).foreground);  // the frame stays blue
  }
}

}  // namespace
}  // namespace wall::test
