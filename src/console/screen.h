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

/// The attribute the screen has before anything is drawn: light grey on black.
inline constexpr TextAttribute startAttribute = 0x07;

/// The foreground colour (0-15) of `attribute`.
constexpr int foregroundOf(TextAttribute attribute) {
  return attribute & 0x0F;
}
/// The background colour (0-7) of `attribute`.
constexpr int backgroundOf(TextAttribute attribute) {
  return (attribute >> 4) & 0x07;
}
/// True when `attribute` blinks.
constexpr bool blinksIn(TextAttribute attribute) {
  return (attribute & 0x80) != 0;
}

/// One character cell.
struct Cell {
  std::uint8_t character = ' ';
  TextAttribute attribute = startAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

/// The 80x25 screen, its cursor and its current attribute.
class Screen {
 public:
  /// A blank light-grey-on-black screen, cursor at 1,1, attribute 7 (as found at start).
  Screen();
  /// A blank screen in `foundAtStart`, whose attribute (blink cleared) becomes the current one.
  explicit Screen(TextAttribute foundAtStart);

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
  /// The cursor's column, 1-80.
  int cursorColumn() const { return column_; }
  /// The cursor's row, 1-25.
  int cursorRow() const { return row_; }
  /// The attribute that writing, clearing and scrolling use.
  TextAttribute attribute() const { return attribute_; }
  /// Every bell rung since the screen was made, so a renderer can ring the new ones.
  std::uint64_t bellCount() const { return bells_; }
  /// The characters of `row` as one string of 80 bytes.
  std::string rowText(int row) const;
  /// The lowest row that shows anything: a cell whose character is not drawn blank (as 0, 32
  /// and 255 are) or whose background is not black; 0 when no row does.
  int lowestDrawnRow() const;

  friend bool operator==(const Screen&, const Screen&) = default;

 private:
  using Row = std::array<Cell, screenColumns>;

  void lineFeed();
  static Row blankRow(TextAttribute attribute);

  std::array<Row, screenRows> cells_{};
  int column_ = 1;
  int row_ = 1;
  TextAttribute attribute_ = startAttribute;
  std::uint64_t bells_ = 0;
};

}  // namespace wall
