// Runs programs one after the other on one board that stays in place between them: a run under
// a fault, then the runs that follow it on what it left (the next rotation, the next session),
// as a sysop's board lives on after a crash. Also the checks of a screen-set list that these
// runs share: a list cut into its sets, and the end-of-file mark that an append removes.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fault_run.h"

namespace wall::test {

/// Writes `files` into `board` (a directory that exists), with the directories on their way.
inline void writeBoard(const std::string& board, const Files& files) {
  for (const auto& [name, bytes] : files) {
    detail::writeBoardFile(std::filesystem::path(board) / name, bytes);
  }
}

/// A program started on a board and not yet waited for.
struct Started {
  pid_t pid = -1;
  int out = -1;  ///< its standard output
  int err = -1;  ///< its standard error
};

/// Starts `program` (its binary and keys; its `before` is not written) in `board` under `fault`,
/// with `scratch` for its keys and reports; `environment` is set for it alone.
inline Started startOnBoard(
    const Program& program, const Fault& fault, const TempDir& scratch, const std::string& board,
    const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  writeFile(scratch / "keys", program.keys);
  std::filesystem::remove(scratch / "fired");
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
  pid_t child = forkChild([&]() -> int {
    ::close(out[0]);
    ::close(err[0]);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    detail::execProgram(program, fault, scratch, board, out[1], err[1]);
  });
  ::close(out[1]);
  ::close(err[1]);
  return Started{child, out[0], err[0]};
}

/// Waits for a started program; with `record`, takes the board's files afterwards.
inline BoardRun finishOnBoard(const Started& started, const TempDir& scratch,
                              const std::string& board, bool record = true) {
  BoardRun outcome;
  std::tie(outcome.output, outcome.errors) = drainTogether(started.out, started.err);
  int status = 0;
  while (::waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.killedBy = WTERMSIG(status);
  outcome.fired = readFile(scratch / "fired") != "<missing>";
  if (record) {
    detail::recordBoard(board, scratch / "record");
    detail::readRecord(readFile(scratch / "record"), outcome);
  }
  return outcome;
}

/// Runs `program` in `board` under `fault` and records the board afterwards.
inline BoardRun runOnBoard(const Program& program, const Fault& fault, const TempDir& scratch,
                           const std::string& board) {
  return finishOnBoard(startOnBoard(program, fault, scratch, board), scratch, board);
}

/// A run under no fault.
inline BoardRun runOnBoard(const Program& program, const TempDir& scratch,
                           const std::string& board) {
  return runOnBoard(program, Fault{}, scratch, board);
}

/// The sets of a list: each up to and including its "********" line; a piece after the last
/// marker (a set cut short) is the last element, and `whole` is then false.
struct ListSets {
  std::vector<std::string> sets;
  bool whole = true;
};

inline ListSets splitSets(const std::string& list) {
  static const std::string marker = "********\r\n";
  ListSets split;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(marker, start);
    if (end == std::string::npos) {
      split.sets.push_back(list.substr(start));
      split.whole = false;
      break;
    }
    end += marker.size();
    split.sets.push_back(list.substr(start, end - start));
    start = end;
  }
  return split;
}

/// The list as an append leaves it before its first line: cut at an end-of-file mark among its
/// last 128 bytes.
inline std::string withoutMark(const std::string& list) {
  const std::size_t tail = list.size() > 128 ? list.size() - 128 : 0;
  const std::size_t mark = list.find('\x1a', tail);
  return mark == std::string::npos ? list : list.substr(0, mark);
}

/// "" when no name in `outcome` is new beside `allowed` (what the board held before, what the
/// runs may make, and what undisturbed runs leave); otherwise the first such name.
inline std::string judgeNothingNew(const BoardRun& outcome, const std::set<std::string>& allowed) {
  if (std::string problem = judgeNoTemporaries(outcome); !problem.empty()) return problem;
  for (const std::string& name : outcome.entries) {
    if (!allowed.count(name)) return "left behind: " + name;
  }
  return "";
}

}  // namespace wall::test
