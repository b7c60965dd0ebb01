// Configurator sessions side by side: in each round two to four sessions append one to three
// sets each to the same "Wallspin.dat", typing with random pauses (from a fixed seed), while
// rotations run one after another on the same board. After each round every set of every
// session is in the list exactly once and whole, each session's sets in the order it typed
// them, after the sets the list held; every rotation ended normally and installed, of each set
// it read, all three screens, each a copy of that set's sources, and nothing else.
//
// Four rounds by default; WALL_SOAK=1 runs 60; WALL_CONCURRENCY_SEED chooses other timings.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>

#include "board_steps.h"
#include "fault_boards.h"
#include "fault_run.h"

namespace wall::test {
namespace {

unsigned baseSeed() {
  return seedFromEnvironment("WALL_CONCURRENCY_SEED", 20261222u);
}

const char* const sourceEnds[] = {".ans", ".asc", ".rip"};
const char* const installedEnds[] = {".ans", ".bbs", ".rip"};

// The fault tests run the programs, never link them: their own one-line case rule.
std::string upperCasedAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The set a session types as the list must hold it, and the keys that type it.
struct TypedSet {
  std::string name;
  std::string lines;
  std::string keys;
};

// The source of variant `end` of set NAME: art/NAME-the-screen-of-this-set.ans, .asc, .rip;
// long names, so that a set is longer than one 128-byte block of an append.
std::string sourcePath(const std::string& name, const char* end) {
  return "art/" + name + "-the-screen-of-this-set" + end;
}

TypedSet typedSet(const std::string& name) {
  TypedSet set{name, name + "\r\nYES\r\n0\r\n", name + "\rr\r1\r"};
  for (const char* end : sourceEnds) {
    const std::string path = "art\\" + name + "-the-screen-of-this-set" + end;
    set.keys += path + "\r";
    set.lines += upperCasedAscii(path) + "\r\n";
  }
  set.lines += "********\r\n";
  return set;
}

// What a rotation that read `name`'s set installs.
Files installedFor(const std::string& name, const Files& board) {
  Files screens;
  for (int v = 0; v < 3; ++v) {
    screens["display/" + name + installedEnds[v]] =
        lineCopyOf(board.at(sourcePath(name, sourceEnds[v])));
  }
  return screens;
}

// "" when a rotation installed, of every set it read, all three screens new, and nothing else.
std::string judgeRotation(const BoardRun& rotation, const Files& board,
                          const std::vector<std::string>& names) {
  if (rotation.killedBy != 0 || rotation.status != 0 || !rotation.output.empty()) {
    return "a rotation ended with " + std::to_string(rotation.status) + " \"" + rotation.output +
           "\"";
  }
  // Only the display directory is the rotation's: a session may be committing a set beside the
  // list at this moment.
  for (const std::string& entry : rotation.entries) {
    if (entry.starts_with("display/") &&
        isTemporaryName(std::filesystem::path(entry).filename().string())) {
      return "a rotation left " + entry;
    }
  }
  Files display;
  for (const auto& [file, bytes] : rotation.after) {
    if (file.starts_with("display/")) display[file] = bytes;
  }
  for (const std::string& name : names) {
    const Files screens = installedFor(name, board);
    int present = 0;
    for (const auto& [file, bytes] : screens) {
      auto found = display.find(file);
      if (found == display.end()) continue;
      ++present;
      if (found->second != bytes) return file + " is not a copy of its set's source";
      display.erase(found);
    }
    if (present != 0 && present != 3) {
      return "a rotation installed " + std::to_string(present) + " of the 3 screens of " + name +
             ": it read the set cut short";
    }
  }
  if (!display.empty()) return "a rotation installed " + display.begin()->first + ", of no set";
  return "";
}

// "" when `list` holds `first` and then the sets of every session, each once and whole, each
// session's in its order.
std::string judgeList(const std::string& list, const std::string& first,
                      const std::vector<std::vector<TypedSet>>& sessions) {
  if (!list.starts_with(first)) return "the sets the list held are not kept";
  ListSets split = splitSets(list.substr(first.size()));
  if (!split.whole) return "the list ends in a set cut short";
  std::map<std::string, int> seen;
  std::map<std::string, std::pair<std::size_t, std::size_t>> where;  // session, place
  for (std::size_t s = 0; s < sessions.size(); ++s) {
    for (std::size_t k = 0; k < sessions[s].size(); ++k) where[sessions[s][k].lines] = {s, k};
  }
  std::vector<std::size_t> next(sessions.size(), 0);
  for (const std::string& set : split.sets) {
    auto found = where.find(set);
    if (found == where.end()) return "the list holds a set no session typed: " + set;
    if (++seen[set] > 1) return "a set is in the list twice: " + set;
    auto [s, k] = found->second;
    if (next[s] != k) return "session " + std::to_string(s) + "'s sets are out of order";
    ++next[s];
  }
  for (std::size_t s = 0; s < sessions.size(); ++s) {
    if (next[s] != sessions[s].size()) {
      return "lost: " + std::to_string(sessions[s].size() - next[s]) + " of the " +
             std::to_string(sessions[s].size()) + " sets of session " + std::to_string(s);
    }
  }
  return "";
}

bool ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

TEST(Concurrency, SessionsSideBySideKeepEverySetWholeWhileRotationsReadOnlyWholeSets) {
  const int rounds = soaking() ? 60 : 4;
  const unsigned seed = baseSeed();
  std::mt19937 random(seed);
  int sessionsRun = 0, setsTyped = 0, setsKept = 0, rotationsRun = 0, badRounds = 0,
      tornRotations = 0;
  for (int round = 0; round < rounds; ++round) {
    // Each round on a board of its own, so that its rotations stay short and many.
    TempDir root;
    const std::string board = root / "board";
    std::filesystem::create_directories(board + "/display");
    Files files;
    files["Wallspin.cfg"] = "Busy Board\r\nSysop\r\ndisplay\\\r\n";
    const std::string list = typedSet("FIRST").lines;
    files["Wallspin.dat"] = list + "\x1a";
    std::vector<std::string> names = {"FIRST"};
    auto addSources = [&](const std::string& name) {
      char fill = static_cast<char>('a' + files.size() % 26);
      for (const char* end : sourceEnds) files[sourcePath(name, end)] = sourceScreen(600, fill++);
    };
    addSources("FIRST");
    const int sessionCount = std::uniform_int_distribution<int>(2, 4)(random);
    std::vector<std::vector<TypedSet>> typed(static_cast<std::size_t>(sessionCount));
    for (int s = 0; s < sessionCount; ++s) {
      const int setCount = std::uniform_int_distribution<int>(1, 3)(random);
      for (int k = 0; k < setCount; ++k) {
        const std::string name =
            "R" + std::to_string(round) + "S" + std::to_string(s) + "K" + std::to_string(k);
        typed[static_cast<std::size_t>(s)].push_back(typedSet(name));
        names.push_back(name);
        addSources(name);
      }
    }
    writeBoard(board, files);

    std::vector<std::unique_ptr<TempDir>> scratch;
    std::vector<Started> running;
    for (int s = 0; s < sessionCount; ++s) {
      Program session;
      session.binary = WALL_FAULT_WALLMAKE_BIN;
      session.keys = "2\r";
      const auto& sets = typed[static_cast<std::size_t>(s)];
      for (std::size_t k = 0; k < sets.size(); ++k) {
        session.keys += sets[k].keys + (k + 1 < sets.size() ? "A\r" : "q\r3\r");
      }
      const std::string pauses = std::to_string(random()) + ":1000";
      scratch.push_back(std::make_unique<TempDir>());
      running.push_back(
          startOnBoard(session, Fault{}, *scratch.back(), board, {{"WALL_KEY_PAUSES", pauses}}));
      ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 3000)(random)));
    }
    // Rotations one after another until every session has ended, and one more after.
    TempDir rotationScratch;
    Program rotator;
    rotator.binary = WALL_WALLSPIN_BIN;
    for (bool last = false;;) {
      const BoardRun rotation = runOnBoard(rotator, Fault{}, rotationScratch, board);
      ++rotationsRun;
      const std::string problem = judgeRotation(rotation, files, names);
      EXPECT_EQ("", problem) << "round " << round << " (seed " << seed << ")";
      if (!problem.empty()) ++tornRotations;
      if (last) break;
      last = std::all_of(running.begin(), running.end(),
                         [](const Started& started) { return ended(started.pid); });
    }
    for (std::size_t s = 0; s < running.size(); ++s) {
      const BoardRun session = finishOnBoard(running[s], *scratch[s], board, false);
      ++sessionsRun;
      EXPECT_EQ(0, session.status)
          << "round " << round << " session " << s << ": " << session.output << session.errors;
    }
    for (const auto& sets : typed) setsTyped += static_cast<int>(sets.size());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board)) {
      EXPECT_FALSE(isTemporaryName(entry.path().filename().string()))
          << "round " << round << " left " << entry.path().filename();
    }
    const std::string now = readFile(board + "/Wallspin.dat");
    const std::string problem = judgeList(now, list, typed);
    EXPECT_EQ("", problem) << "round " << round << " (seed " << seed << "), list of " << now.size()
                           << " bytes";
    if (!problem.empty()) ++badRounds;
    setsKept +=
        static_cast<int>(splitSets(now.substr(std::min(now.size(), list.size()))).sets.size());
  }
  std::printf(
      "concurrency | %d rounds, %d sessions, %d sets typed, %d rotations (seed %u) | rounds "
      "with a set lost, doubled or cut: %d; sets in the list: %d; rotations that read a set cut "
      "short: %d |\n",
      rounds, sessionsRun, setsTyped, rotationsRun, seed, badRounds, setsKept, tornRotations);
  std::fflush(stdout);
}

}  // namespace
}  // namespace wall::test
