// Installed ANSI screens drawn by a real client of the format: ansilove renders the source and
// the installed copy, and the two pictures must be the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board.h"
#include "child_process.h"
#include "tmux_session.h"

namespace wall::test {
namespace {

namespace fs = std::filesystem;

// The PNG ansilove draws of `screen`, as bytes; empty if it failed.
std::string drawing(const std::string& screen) {
  const std::string picture = screen + ".png";
  int status = -1;
  runShell("ansilove -o " + shellQuoted(picture) + " " + shellQuoted(screen) + " >/dev/null 2>&1",
           &status);
  return status == 0 ? readFile(picture) : "";
}

TEST(AnsiloveE2e, InstalledScreensDrawLikeTheirSources) {
  int found = -1;
  runShell("command -v ansilove >/dev/null", &found);
  if (found != 0) GTEST_SKIP() << "ansilove is not installed (scripts/dev.sh test installs it)";

  Board board;
  board.config("display/");
  // The demo board's art, plus the shapes that a line-by-line copy must not spoil: a coloured
  // row far longer than 255 bytes, LF-only line ends, a SAUCE record after the mark. (A lone CR
  // is the one byte the copy changes: it ends a line there, so it is left out.)
  std::vector<std::string> sources;
  for (const auto& entry :
       fs::directory_iterator(std::string(WALL_SOURCE_DIR) + "/examples/demo-board/art")) {
    if (entry.path().extension() != ".ans") continue;
    std::string name = entry.path().filename().string();
    board.file("art/" + name, readFile(entry.path().string()));
    sources.push_back(name);
  }
  std::string longRow;
  for (int i = 0; i < 80; ++i)
    longRow += "\x1b[0;1;" + std::to_string(31 + i % 7) + ";4" + std::to_string(i % 8) + "m\xdb";
  ASSERT_GT(longRow.size(), 255u);
  board.file("art/long-rows.ans", longRow + "\r\n" + longRow + "\r\n");
  board.file("art/lf-only.ans", "\x1b[1;33mfirst\nsecond\n\x1b[0;36mthird\n");
  board.file("art/sauce.ans",
             "\x1b[35mart\r\n\x1a"
             "SAUCE00 title                              ");
  sources.insert(sources.end(), {"long-rows.ans", "lf-only.ans", "sauce.ans"});

  std::string list;
  for (std::size_t set = 0; set < sources.size(); ++set) {
    list += "S" + std::to_string(set) + "\r\nYES\r\n0\r\nart/" + sources[set] +
            "\r\nNONE\r\nNONE\r\n********\r\n";
  }
  board.file("Wallspin.dat", list);
  ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN}, board.path());
  ASSERT_EQ(0, run.exitStatus) << run.output;

  for (std::size_t set = 0; set < sources.size(); ++set) {
    std::string source = drawing("art/" + sources[set]);
    ASSERT_FALSE(source.empty()) << sources[set];
    EXPECT_EQ(source, drawing("display/S" + std::to_string(set) + ".ans"))
        << sources[set] << " draws otherwise once installed";
  }
}

}  // namespace
}  // namespace wall::test
