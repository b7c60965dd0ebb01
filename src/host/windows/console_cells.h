// The renderer's bytes applied to a grid of console cells, for a Windows console that has no
// virtual-terminal processing (before Windows 10): the console is then drawn through its cell
// buffer (WriteConsoleOutputW), and this is the small terminal that turns the renderer's
// sequences (the list at the top of console/renderer.cpp) into cells. Nothing else is ever
// sent to it; any other sequence is skipped whole.
//
// Colours are the console's attribute bits (blue 1, green 2, red 4, intensity 8, the same four
// shifted by 4 for the background): ANSI colour n is the console colour with n's red and blue
// bits swapped. The console has no blinking characters, so SGR 5 and 25 change nothing. With
// automatic wrap off (as the renderer keeps it), a character in the last column leaves the
// cursor there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wall {

/// One cell of the console: a UTF-16 character and its attribute.
struct ConsoleCell {
  wchar_t character = L' ';
  std::uint16_t attribute = 7;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

/// A grid of console cells driven by terminal bytes.
class ConsoleCells {
 public:
  /// A blank grid of `rows` x `columns` (at least 1 x 1), light grey on black.
  ConsoleCells(int rows, int columns);

  /// Applies `bytes`; a sequence or UTF-8 character cut at the end waits for the next call.
  void apply(std::string_view bytes);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  /// The cell at `row`, `column` (from 0).
  const ConsoleCell& at(int row, int column) const;
  /// The cursor (from 0).
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  /// The bells rung since the last call.
  int takeBells();
  /// The rows changed since the last call, as [first, last]; first > last when none.
  std::pair<int, int> takeChangedRows();

 private:
  void put(wchar_t character);
  void lineFeed();
  void sequence(std::string_view parameters, char final);
  void graphics(std::string_view parameters);
  void erase(int fromRow, int fromColumn, int toRow, int toColumn);
  void touch(int row);

  int rows_;
  int columns_;
  std::vector<ConsoleCell> cells_;
  int row_ = 0;
  int column_ = 0;
  std::uint16_t attribute_ = 7;
  int bells_ = 0;
  int firstChanged_;
  int lastChanged_ = -1;
  std::string pending_;  ///< an unfinished sequence or UTF-8 character
};

}  // namespace wall
