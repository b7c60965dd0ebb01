// The screen model: 25 rows of 80 cells, each a code page 437 character and an attribute, and
// the cursor. Pure: it knows nothing of terminals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace wall {

/// A PC text attribute: bits 0-3 foreground, 4-6 background, 7 blink.
using TextAttribute = std::uint8_t;

inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 25;

/// One character cell.
struct Cell {
  std::uint8_t character = ' ';
  TextAttribute attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

/// The 80x25 screen, its cursor and its current attribute.
class Screen {
 public:
  /// A blank light-grey-on-black screen, cursor at 1,1, attribute 7 (as found at start).
  Screen();

  /// Fills the screen with blanks in the current attribute; cursor to 1,1.
  void clear();
  /// Moves the cursor; a column outside 1-80 or a row outside 1-25 is ignored.
  void goTo(int column, int row);
  /// Below 16: foreground n, blink off; 16 and up: foreground n mod 16, blink on.
  void setColor(int n);
  /// Writes `text` at the cursor by the console rules (CR, LF, BS, BEL, wrap, scroll); returns
  /// how many bells it rang.
  int write(std::string_view text);

  /// The cell at `column`,`row` (1-based).
  const Cell& at(int column, int row) const { return cells_[row - 1][column - 1]; }
  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }
  TextAttribute attribute() const { return attribute_; }
  /// The characters of `row` as one string of 80 bytes.
  std::string rowText(int row) const;

  friend bool operator==(const Screen&, const Screen&) = default;

 private:
  void lineFeed();

  std::array<std::array<Cell, screenColumns>, screenRows> cells_{};
  int column_ = 1;
  int row_ = 1;
  TextAttribute attribute_ = 0x07;
};

}  // namespace wall
