// The title screen each program draws first: a blue double-line frame with two upper boxes and
// one lower box, the program's title on row 1 and a short description in the upper right box.
#pragma once

#include <array>
#include <string_view>

#include "console/console.h"

namespace wall {

/// The five frame lines, 76 code page 437 characters each, written from column 1.
namespace frame {
/// Row 2: the top of both upper boxes.
std::string_view topLine();
/// Rows 3-10: the sides of the two upper boxes.
std::string_view upperRow();
/// Row 11: between the upper boxes and the lower box.
std::string_view separator();
/// The rows of the lower box.
std::string_view lowerRow();
/// The bottom of the lower box.
std::string_view bottomLine();
}  // namespace frame

/// One program's title screen.
struct TitleScreen {
  std::string_view titleLine;                        ///< row 1, exactly 80 characters
  std::array<std::string_view, 3> descriptionLines;  ///< rows 3-5, from column 35
  int lowerBoxRows;                                  ///< rows of the lower box, from row 12

  /// Draws the frame in blue, then the title and the description in white; colour 15 stays.
  void draw(Console& console) const;
};

/// Draws `title` on `console`.
inline void drawTitleScreen(Console& console, const TitleScreen& title) {
  title.draw(console);
}

}  // namespace wall
