// The control codes the programs give a meaning to, by name: in files (the line ends and the
// end-of-file mark), on the screen (what `write` does with a control byte), and at the
// keyboard (the keys of the line editor). Every other byte below 32 is an ordinary character in
// a file and an ignored key at the keyboard.
#pragma once

#include <string_view>

namespace wall::control {

inline constexpr char nul = 0;              ///< NUL; after a CR, telnet's half of Enter
inline constexpr char ctrlA = 1;            ///< editor: clear the line
inline constexpr char ctrlD = 4;            ///< editor: bring back one character
inline constexpr char ctrlF = 6;            ///< editor: bring back the rest of the line
inline constexpr char bell = 7;             ///< screen: ring the bell
inline constexpr char backspace = 8;        ///< screen: one column left; key: Backspace (Ctrl-H)
inline constexpr char lineFeed = 10;        ///< LF; screen: one row down
inline constexpr char carriageReturn = 13;  ///< CR: ends a line; key: Enter
inline constexpr char ctrlS = 19;           ///< editor: Backspace
inline constexpr char endOfFileMark = 26;   ///< Ctrl-Z: no file is read past it
inline constexpr char escape = 27;          ///< Esc; editor: clear the line
inline constexpr char del = 127;            ///< DEL: Backspace on most terminals

/// The line end every line written gets: CR LF.
inline constexpr std::string_view lineEnd = "\r\n";
/// The start of a terminal control sequence: Esc [.
inline constexpr std::string_view csi = "\x1b[";

}  // namespace wall::control
