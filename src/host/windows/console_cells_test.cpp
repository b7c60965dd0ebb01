/*
 * Feeds terminal bytes to a ConsoleCells grid and reads back its cells, cursor, bells and changed
 * rows. Four tests spell the sequences by hand, with positions counted from 1, while the cells
 * they expect are counted from 0. The last test takes its bytes from render(), so it fails if the
 * renderer and the grid stop agreeing.
 */
#include "host/windows/console_cells.h"

#include <gtest/gtest.h>

#include "console/renderer.h"
#include "console/screen.h"

namespace wall {
namespace {

std::wstring rowText(const ConsoleCells& cells, int row, int from, int count) {
  std::wstring text;
  for (int column = from; column < from + count; ++column) text += cells.at(row, column).character;
  return text;
}

// After CD the cursor is at column 6; two steps left put X over C, hence XD from column 4. R and S
// share cell (2, 1): the backspace moves without erasing, and S overwrites R.
TEST(ConsoleCells, MoveWriteAndEraseAsTheRendererMeans) {
  ConsoleCells cells(25, 80);
  cells.apply("\x1b[2J\x1b[HAB\x1b[3;5HCD\x1b[2DX\x1b[BY\x1b[10GZ\rQ\x1b[AR\bS");
  EXPECT_EQ(L"AB", rowText(cells, 0, 0, 2));
  EXPECT_EQ(L"XD", rowText(cells, 2, 4, 2));
  EXPECT_EQ(L"Q", rowText(cells, 3, 0, 1));
  EXPECT_EQ(L"Y", rowText(cells, 3, 5, 1));
  EXPECT_EQ(L"Z", rowText(cells, 3, 9, 1));
  EXPECT_EQ(L"S", rowText(cells, 2, 1, 1));
  EXPECT_EQ(2, cells.cursorRow());
  EXPECT_EQ(2, cells.cursorColumn());
  cells.apply("\x1b[1;2H\x1b[K");
  EXPECT_EQ(L"A ", rowText(cells, 0, 0, 2));
  cells.apply("\x1b[3;1H\x1b[J");
  EXPECT_EQ(L"     ", rowText(cells, 2, 0, 5));
  EXPECT_EQ(L"    ", rowText(cells, 3, 0, 4));
}

TEST(ConsoleCells, ColoursAreTheConsolesAttributeBits) {
  const struct {
    const char* sequence;
    std::uint16_t attribute;
  } cases[] = {
      {"\x1b[0m", 0x07},       {"\x1b[31m", 0x04},      {"\x1b[34m", 0x01},
      {"\x1b[33;44m", 0x16},   {"\x1b[0;93;41m", 0x4E}, {"\x1b[97;49m", 0x0F},
      {"\x1b[36;45;5m", 0x53}, {"\x1b[m", 0x07},
  };
  // A new grid for each case keeps colours from carrying over. In 33;44, ANSI 3 (red and green)
  // becomes 6 and ANSI 4 (blue) becomes 1, shifted to 0x10: together 0x16.
  for (const auto& c : cases) {
    ConsoleCells cells(2, 4);
    cells.apply(std::string(c.sequence) + "x");
    EXPECT_EQ(c.attribute, cells.at(0, 0).attribute) << c.sequence + 1;
  }
}

TEST(ConsoleCells, TheLastColumnKeepsTheCursorAndTheLastRowScrollsOnlyOnALineFeed) {
  ConsoleCells cells(2, 3);
  // Both characters go to the last cell, so y replaces x and nothing scrolls.
  cells.apply("\x1b[2;3Hxy");
  EXPECT_EQ(L'y', cells.at(1, 2).character);
  EXPECT_EQ(1, cells.cursorRow());
  cells.apply("\x1b[1;1Htop\n");
  EXPECT_EQ(1, cells.cursorRow());
  cells.apply("\n");
  EXPECT_EQ(L"  y", rowText(cells, 0, 0, 3));
  EXPECT_EQ(L"   ", rowText(cells, 1, 0, 3));
}

TEST(ConsoleCells, ASequenceOrCharacterCutBetweenWritesWaits) {
  ConsoleCells cells(2, 10);
  cells.apply("\x1b[2;");
  cells.apply("3H\xe2\x95");
  cells.apply("\x94\x07");
  EXPECT_EQ(L'\x2554', cells.at(1, 2).character);  // ╔
  EXPECT_EQ(1, cells.takeBells());
  EXPECT_EQ(0, cells.takeBells());
}

// The renderer's bytes, applied to blank cells, give the screen it drew: every character and
// the cursor.
TEST(ConsoleCells, ShowWhatTheRendererDraws) {
  Screen blank;
  Screen next;
  next.write("\xc9\xcd\xbb Night Owl");
  next.setColor(14);
  // The column comes first, from 1: this is cell (24, 69), and the ten characters end at column
  // 78.
  next.goTo(70, 25);
  next.write("end of it!");
  next.goTo(10, 12);
  ConsoleCells cells(25, 80);
  cells.apply(render(blank, next, TerminalView{}, Repaint::Whole));
  EXPECT_EQ(L"\x2554\x2550\x2557 Night Owl", rowText(cells, 0, 0, 13));
  EXPECT_EQ(L"end of it!", rowText(cells, 24, 69, 10));
  EXPECT_EQ(0x0E, cells.at(24, 78).attribute);
  EXPECT_EQ(0x07, cells.at(0, 0).attribute);
  EXPECT_EQ(11, cells.cursorRow());
  EXPECT_EQ(9, cells.cursorColumn());
  const auto [first, last] = cells.takeChangedRows();
  EXPECT_EQ(0, first);
  EXPECT_EQ(24, last);
}

}  // namespace
}  // namespace wall
