// Where the configurator writes: its menu and every question of the two entries stand on the
// same four rows of the title screen's lower box, each from the box's first column.
#pragma once

namespace wall::promptLayout {

inline constexpr int column = 5;      ///< every menu line and every prompt starts here
inline constexpr int firstRow = 12;   ///< menu item 1; the first question of an entry
inline constexpr int secondRow = 13;  ///< menu item 2; the second question
inline constexpr int thirdRow = 14;   ///< menu item 3; the third question
inline constexpr int fourthRow = 15;  ///< "Enter Choice:"; the fourth question, "<A>nother"

}  // namespace wall::promptLayout
