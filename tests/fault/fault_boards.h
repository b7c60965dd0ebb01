// Boards shared by the fault matrix and the signal runs.
#pragma once

#include <string>

#include "fault_run.h"

namespace wall::testing {

// A screen of about `size` bytes whose lines end in CR LF, a lone CR and a lone LF in turn.
inline std::string sourceScreen(std::size_t size, char fill) {
  std::string screen;
  const char* ends[] = {"\r\n", "\r", "\n"};
  for (int line = 0; screen.size() < size; ++line) {
    screen += "\x1b[1;3" + std::to_string(line % 8) + "m" + std::string(70, fill);
    screen += ends[line % 3];
  }
  return screen;
}

// The configurator writing the configuration, then appending a random and a by-day set to a
// list that ends in an end-of-file mark (without one, `withMark` false; or, `withList` false,
// creating the list).
inline Subject configuratorSubject(bool withList, bool withMark = true) {
  Subject subject;
  Program& program = subject.program;
  program.binary = WALL_FAULT_WALLMAKE_BIN;
  program.mountedDir = "";
  program.keys =
      "1\rNew Sysop\rNew Board\rdisplay\\\r"
      "2\rLOGON\rr\r2\ra1\ra2\ra3\rb1\rb2\rb3\rA\r"
      "Main\rb\r";
  for (int path = 0; path < 21; ++path) program.keys += "none\r";
  program.keys += "q\r3\r";
  const std::string oldConfig = "Old Board\r\nOld Sysop\r\nold\\\r\n";
  const std::string newConfig = "New Board\r\nNew Sysop\r\ndisplay\\\r\n";
  program.before["Wallspin.cfg"] = oldConfig;
  subject.mayHold["Wallspin.cfg"] = {oldConfig, newConfig};
  subject.whenDone["Wallspin.cfg"] = newConfig;

  const std::string firstSet =
      "LOGON\r\nYES\r\n1\r\nA1\r\nA2\r\nA3\r\nB1\r\nB2\r\nB3\r\n********\r\n";
  std::string secondSet = "Main\r\nNO\r\n";
  for (int path = 0; path < 21; ++path) secondSet += "NONE\r\n";
  secondSet += "********\r\n";
  std::string kept;
  if (withList) {
    kept = "OLD\r\nYES\r\n0\r\nOLD.ANS\r\nNONE\r\nNONE\r\n********\r\n";
    program.before["Wallspin.dat"] = kept + (withMark ? "\x1a" : "");
  }
  subject.mayHold["Wallspin.dat"] = {withList ? program.before["Wallspin.dat"] : "<missing>",
                                     kept + firstSet,
                                     kept + firstSet + secondSet};
  subject.whenDone["Wallspin.dat"] = kept + firstSet + secondSet;
  return subject;
}

}  // namespace wall::testing
