// Boards shared by the fault matrix and the signal runs.
#pragma once

#include <string>

#include "fault_run.h"

namespace wall::test {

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
                                     kept + firstSet, kept + firstSet + secondSet};
  subject.whenDone["Wallspin.dat"] = kept + firstSet + secondSet;
  // The list's lock file, made empty by the first commit, stays.
  subject.mayHold[".wall-lock"] = {"<missing>", ""};
  return subject;
}

// 60 sets (or `sets`; random sets of three choices and by-day sets of seven, alternating) over
// a pool of 20 triples of 16 KB screens; a screen may end up as any of its set's choices, since
// the pick follows the clock.
inline Subject longRotation(int sets = 60) {
  Subject subject;
  Program& program = subject.program;
  program.binary = WALL_WALLSPIN_BIN;
  program.mountedDir = "display";
  program.before["Wallspin.cfg"] = "Signal Board\r\nSysop\r\ndisplay\\\r\n";
  const int pool = 20;
  const char* sourceEnds[] = {".ans", ".asc", ".rip"};
  const char* installedEnds[] = {".ans", ".bbs", ".rip"};
  for (int i = 0; i < pool; ++i) {
    for (int v = 0; v < 3; ++v) {
      program.before["art/s" + std::to_string(i) + sourceEnds[v]] =
          sourceScreen(16 * 1024, static_cast<char>('a' + (i * 3 + v) % 26));
    }
  }
  std::string list;
  for (int set = 0; set < sets; ++set) {
    const std::string name = "SCREEN" + std::to_string(set);
    const bool random = set % 2 == 0;
    list += name + (random ? "\r\nYES\r\n2\r\n" : "\r\nNO\r\n");
    const int choices = random ? 3 : 7;
    for (int v = 0; v < 3; ++v) {
      const std::string destination = "display/" + name + installedEnds[v];
      if (set % 3 == 0) program.before[destination] = "old " + destination + "\r\n";
      auto old = program.before.find(destination);
      subject.mayHold[destination] = {old == program.before.end() ? "<missing>" : old->second};
    }
    for (int k = 0; k < choices; ++k) {
      const std::string stem = "art/s" + std::to_string((set * 7 + k) % pool);
      for (int v = 0; v < 3; ++v) {
        list += stem + sourceEnds[v] + "\r\n";
        subject.mayHold["display/" + name + installedEnds[v]].push_back(
            lineCopyOf(program.before[stem + sourceEnds[v]]));
      }
    }
    list += "********\r\n";
  }
  program.before["Wallspin.dat"] = list;
  return subject;
}

}  // namespace wall::test
