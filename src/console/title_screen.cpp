/*
 * Builds the frame lines once as strings and draws a title screen from them. The draw puts the
 * whole frame down from top to bottom first, then places the title and description over it, so the
 * text must come last.
 */
#include "console/title_screen.h"

#include <string>

namespace wall {
namespace {

// A frame line: 3 blanks, the left edge, 29 cells, the middle, 41 cells, the right edge.
std::string frameLine(char left, char fill, char middle, char right) {
  std::string line(3, ' ');
  line += left;
  // The widths add up to 3 + 1 + 29 + 1 + 41 + 1 = 76 characters.
  line.append(29, fill);
  line += middle;
  line.append(41, fill);
  line += right;
  return line;
}

constexpr char blank = ' ';
constexpr char vertical = '\xBA';    // ║
constexpr char horizontal = '\xCD';  // ═

const std::string topLineText = frameLine('\xC9', horizontal, '\xCB', '\xBB');    // ╔ ╦ ╗
const std::string upperRowText = frameLine(vertical, blank, vertical, vertical);  // ║ ║ ║
const std::string separatorText = frameLine('\xCC', horizontal, '\xCA', '\xB9');  // ╠ ╩ ╣
const std::string lowerRowText = frameLine(vertical, blank, blank, vertical);     // ║   ║
const std::string bottomLineText = frameLine('\xC8', horizontal, horizontal, '\xBC');  // ╚ ═ ╝

constexpr int upperBoxRows = 8;
// The middle edge stands in column 3 + 1 + 29 + 1 = 34, so the text begins just right of it.
constexpr int descriptionColumn = 35;
constexpr int firstDescriptionRow = 3;

}  // namespace

namespace frame {
std::string_view topLine() {
  return topLineText;
}
std::string_view upperRow() {
  return upperRowText;
}
std::string_view separator() {
  return separatorText;
}
std::string_view lowerRow() {
  return lowerRowText;
}
std::string_view bottomLine() {
  return bottomLineText;
}
}  // namespace frame

void TitleScreen::draw(Console& console) const {
  console.clear();
  console.setColor(1);
  // This line only uses up row 1, so that the frame starts on row 2; the title later covers it.
  console.writeLine("  ");
  console.writeLine(frame::topLine());
  for (int i = 0; i < upperBoxRows; ++i) console.writeLine(frame::upperRow());
  console.writeLine(frame::separator());
  // The box starts on row 12, so 5 rows put the bottom line on row 17.
  for (int i = 0; i < lowerBoxRows; ++i) console.writeLine(frame::lowerRow());
  console.writeLine(frame::bottomLine());
  console.setColor(15);
  console.goTo(1, 1);
  console.writeLine(titleLine);
  for (int i = 0; i < 3; ++i) {
    // Each line is placed explicitly, so it does not matter where the 80-character title left the
    // cursor.
    console.goTo(descriptionColumn, firstDescriptionRow + i);
    console.writeLine(descriptionLines[i]);
  }
}

}  // namespace wall
