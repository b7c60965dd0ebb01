// Hard kills: each program killed with SIGKILL just before its n-th file-system call (of any
// kind: open, read, write, sync, rename, link, unlink, lock, close ...), for n = 1, 2, 3 ...
// until a run gets through. Nothing of the program runs after such a kill, so what it leaves
// is what a crash, the OOM killer or `kill -9` leaves. After each kill: "Wallspin.dat" holds
// its old sets and then only whole committed sets, in order; every screen and "Wallspin.cfg"
// is whole old or whole new; then, on the same board, the next rotation and the next session
// work, and afterwards nothing is left that an undisturbed run would not leave (no temporary
// file accumulates).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "board_steps.h"
#include "fault_boards.h"
#include "fault_run.h"

namespace wall::testing {
namespace {

constexpr int maxCallsTried = 2000;  // far more than either program makes on these boards

const std::string afterSet = "AFTER\r\nYES\r\n0\r\nNONE\r\nNONE\r\nNONE\r\n********\r\n";

// The next session: one set appended, nothing else changed.
Program nextSession() {
  Program program;
  program.binary = WALL_FAULT_WALLMAKE_BIN;
  program.keys = "2\rAFTER\rr\r1\rNONE\rNONE\rNONE\rq\r3\r";
  return program;
}

Program nextRotation() {
  Program program;
  program.binary = WALL_WALLSPIN_BIN;
  return program;
}

// A rotation of five sets whose picks do not depend on the clock: a screen found by another
// case, a by-day set, a source that an earlier set of the same run installs (COPY reads the
// LOGON.ANS just installed), a destination installed twice (LOGON, then LOGON again from
// another source), and a source that is missing.
Subject rotatorSubject() {
  Subject subject;
  Program& program = subject.program;
  program.binary = WALL_WALLSPIN_BIN;
  Files& before = program.before;
  before["Wallspin.cfg"] = "Kill Board\r\nSysop\r\ndisplay\\\r\n";
  std::string list =
      "LOGON\r\nYES\r\n0\r\nart\\LOGON1.ANS\r\nART\\logon1.asc\r\nart\\logon1.rip\r\n"
      "********\r\nMain\r\nNO\r\n";
  for (int day = 0; day < 7; ++day) list += "art\\main.ans\r\nart\\main.asc\r\nNONE\r\n";
  list +=
      "********\r\nCOPY\r\nYES\r\n0\r\ndisplay\\logon.ans\r\nNONE\r\nNONE\r\n********\r\n"
      "LOGON\r\nYES\r\n0\r\nart\\logon2.ans\r\nNONE\r\nNONE\r\n********\r\n"
      "NEWS\r\nYES\r\n0\r\nart\\news.ans\r\nart\\missing.asc\r\nNONE\r\n********\r\n";
  before["Wallspin.dat"] = list;
  before["art/logon1.ans"] = sourceScreen(6000, 'a');
  before["art/logon1.asc"] = sourceScreen(5000, 'b') + "\x1a" "after the mark\r\n";
  before["art/logon1.rip"] = sourceScreen(7000, 'c');
  before["art/logon2.ans"] = sourceScreen(3000, 'g');
  before["art/main.ans"] = sourceScreen(6500, 'd');
  before["art/main.asc"] = sourceScreen(4500, 'e');
  before["art/news.ans"] = sourceScreen(8000, 'f');
  before["display/LOGON.ANS"] = "old logon\r\n";
  before["display/logon.bbs"] = "old ascii logon\r\n";
  before["display/Main.ans"] = "old main\r\n";
  before["display/BULLETIN.ans"] = "a screen no set names\r\n";
  auto may = [&](const std::string& destination, std::vector<std::string> fresh) {
    auto old = before.find(destination);
    subject.mayHold[destination] = {old == before.end() ? "<missing>" : old->second};
    for (const std::string& value : fresh) subject.mayHold[destination].push_back(value);
    subject.whenDone[destination] = fresh.back();
  };
  const std::string logon1 = lineCopyOf(before["art/logon1.ans"]);
  may("display/LOGON.ANS", {logon1, lineCopyOf(before["art/logon2.ans"])});
  may("display/logon.bbs", {lineCopyOf(before["art/logon1.asc"])});
  may("display/LOGON.rip", {lineCopyOf(before["art/logon1.rip"])});
  may("display/Main.ans", {lineCopyOf(before["art/main.ans"])});
  may("display/Main.bbs", {lineCopyOf(before["art/main.asc"])});
  may("display/COPY.ans", {lineCopyOf(logon1)});  // the LOGON.ANS of this run, never the old
  may("display/NEWS.ans", {lineCopyOf(before["art/news.ans"])});
  return subject;
}

// The configurator's session (the configuration, then two sets) on a board whose sources
// exist, so that the next rotation installs what the list names, into the display directory
// of the old or the new configuration.
Subject configuratorKillSubject(bool withList, bool withMark) {
  Subject subject = configuratorSubject(withList, withMark);
  Files& before = subject.program.before;
  const char* sources[] = {"A1", "A2", "A3", "B1", "B2", "B3", "OLD.ANS"};
  char fill = 'h';
  for (const char* name : sources) before[name] = sourceScreen(900, fill++);
  before["display/BULLETIN.ans"] = "a screen no set names\r\n";
  before["old/BULLETIN.ans"] = "a screen no set names\r\n";
  return subject;
}

// "" when every file the run may change holds one of its values and every other file of the
// board is as it was. New names are judged after the next runs, which may clean them.
std::string judgeKilled(const Subject& subject, const Outcome& outcome) {
  for (const auto& [name, values] : subject.mayHold) {
    auto found = outcome.after.find(name);
    const std::string& bytes = found == outcome.after.end() ? "<missing>" : found->second;
    if (std::find(values.begin(), values.end(), bytes) == values.end()) {
      if (name == "Wallspin.dat") {
        ListSets split = splitSets(bytes);
        return "Wallspin.dat holds " + std::to_string(split.sets.size()) + " sets" +
               (split.whole ? "" : ", the last cut short") + " (" +
               std::to_string(bytes.size()) + " bytes), neither old nor old plus whole sets";
      }
      return name + " is neither old nor new whole (" + std::to_string(bytes.size()) + " bytes)";
    }
  }
  for (const auto& [name, bytes] : subject.program.before) {
    if (subject.mayHold.count(name)) continue;
    auto found = outcome.after.find(name);
    if (found == outcome.after.end()) return name + " is gone";
    if (found->second != bytes) return name + " changed";
  }
  return "";
}

std::string judgeCleanEnd(const Outcome& outcome, const char* what) {
  if (outcome.killedBy != 0) return std::string(what) + " ended by signal";
  if (outcome.status != 0 || !outcome.output.empty()) {
    return std::string(what) + ": exit " + std::to_string(outcome.status) + " \"" +
           outcome.output + "\" " + outcome.errors;
  }
  return "";
}

// The rotation after a killed rotation: it installs every screen new.
std::string judgeRotatorsNextRotation(const Subject& subject, const Outcome& outcome) {
  if (std::string problem = judgeCleanEnd(outcome, "the next rotation"); !problem.empty()) {
    return problem;
  }
  for (const auto& [name, bytes] : subject.whenDone) {
    auto found = outcome.after.find(name);
    if (found == outcome.after.end() || found->second != bytes) {
      return "the next rotation left " + name + " not new";
    }
  }
  return "";
}

// The rotation after a killed session installs, in the display directory of the configuration
// the kill left, exactly the screens of the sets the list holds: OLD's, and LOGON's first or
// second choice (picked by the clock); Main names no file.
std::string judgeSessionsNextRotation(const Subject& subject, const Outcome& killed,
                                      const Outcome& outcome) {
  if (std::string problem = judgeCleanEnd(outcome, "the next rotation"); !problem.empty()) {
    return problem;
  }
  const Files& before = subject.program.before;
  const std::string config = killed.after.at("Wallspin.cfg");
  const std::string directory = config.find("display\\") != std::string::npos ? "display" : "old";
  const std::string list =
      killed.after.count("Wallspin.dat") ? killed.after.at("Wallspin.dat") : "";
  std::vector<Files> candidates(2);
  for (int choice = 0; choice < 2; ++choice) {
    Files& want = candidates[static_cast<std::size_t>(choice)];
    want[directory + "/BULLETIN.ans"] = before.at(directory + "/BULLETIN.ans");
    if (list.starts_with("OLD\r\n")) {
      want[directory + "/OLD.ans"] = lineCopyOf(before.at("OLD.ANS"));
    }
    if (list.find("LOGON\r\n") != std::string::npos) {
      const std::string stem = choice == 0 ? "A" : "B";
      want[directory + "/LOGON.ans"] = lineCopyOf(before.at(stem + "1"));
      want[directory + "/LOGON.bbs"] = lineCopyOf(before.at(stem + "2"));
      want[directory + "/LOGON.rip"] = lineCopyOf(before.at(stem + "3"));
    }
  }
  Files installed;
  for (const auto& [name, bytes] : outcome.after) {
    if (name.starts_with(directory + "/")) installed[name] = bytes;
  }
  if (installed == candidates[0] || installed == candidates[1]) return "";
  std::string names;
  for (const auto& [name, bytes] : installed) names += " " + name;
  return "the next rotation installed in " + directory + "/:" + names +
         ", not the screens of the sets the list holds";
}

struct KillTally {
  int tried = 0;
  int survived = 0;
  int leftAfterKill = 0;     ///< kill points after which a temporary file was left at once
  int leftAfterNextRuns = 0;  ///< kill points after which one was still left after the next runs
};

bool hasTemporary(const Outcome& outcome) { return !judgeNoTemporaries(outcome).empty(); }

// Kills `subject`'s program before each of its calls in turn, and after each kill runs the
// next rotation and the next session on what it left. `judgeRotation` judges that rotation;
// `mayMake` names the files that it may make beside those of undisturbed runs.
void killAtEveryCall(
    const std::string& what, const Subject& subject,
    const std::function<std::string(const Outcome& killed, const Outcome& rotation)>&
        judgeRotation,
    std::set<std::string> mayMake = {}) {
  // The names that undisturbed runs leave: those may also be there after a kill.
  std::set<std::string> allowed = std::move(mayMake);
  for (const auto& [name, values] : subject.mayHold) allowed.insert(name);
  for (const auto& [name, bytes] : subject.program.before) allowed.insert(name);
  {
    TempDir scratch;
    const std::string board = scratch / "board";
    std::filesystem::create_directories(board);
    writeBoard(board, subject.program.before);
    for (const Program& program : {subject.program, nextRotation(), nextSession()}) {
      Outcome outcome = runOnBoard(program, scratch, board);
      ASSERT_EQ("", judgeCleanEnd(outcome, "an undisturbed run")) << what;
      for (const std::string& name : outcome.entries) allowed.insert(name);
    }
  }
  for (const std::string& name : std::set<std::string>(allowed)) {
    for (auto parent = std::filesystem::path(name).parent_path(); !parent.empty();
         parent = parent.parent_path()) {
      allowed.insert(parent.string());
    }
  }

  KillTally tally;
  bool through = false;
  for (int n = 1; n <= maxCallsTried && !through; ++n) {
    TempDir scratch;
    const std::string board = scratch / "board";
    std::filesystem::create_directories(board);
    writeBoard(board, subject.program.before);
    Fault fault;
    fault.preload = "any:" + std::to_string(n) + ":KILL";
    fault.label = "SIGKILL before call #" + std::to_string(n);
    Outcome killed = runOnBoard(subject.program, fault, scratch, board);
    std::string problem;
    if (killed.killedBy == 0) {
      // Fewer calls than n: the run got through and must have done everything.
      through = true;
      EXPECT_FALSE(killed.fired) << what;
      problem = judgeCleanEnd(killed, "the run");
      if (problem.empty()) problem = judgeDone(subject, killed);
      EXPECT_EQ("", problem) << what << ": the run that got through, " << fault.label;
      continue;
    }
    ++tally.tried;
    if (killed.killedBy != SIGKILL || !killed.fired) {
      problem = "ended by signal " + std::to_string(killed.killedBy) + " (fired " +
                std::to_string(killed.fired) + ")";
    }
    if (problem.empty()) problem = judgeKilled(subject, killed);
    if (hasTemporary(killed)) ++tally.leftAfterKill;
    Outcome rotation, session;
    if (problem.empty()) {
      rotation = runOnBoard(nextRotation(), scratch, board);
      problem = judgeRotation(killed, rotation);
    }
    if (problem.empty()) {
      const std::string list =
          rotation.after.count("Wallspin.dat") ? rotation.after.at("Wallspin.dat") : "";
      session = runOnBoard(nextSession(), scratch, board);
      problem = judgeCleanEnd(session, "the next session");
      if (problem.empty() && session.after["Wallspin.dat"] != withoutMark(list) + afterSet) {
        problem = "the next session did not append its set whole to the list the kill left";
      }
      if (problem.empty() && session.after["Wallspin.cfg"] != rotation.after["Wallspin.cfg"]) {
        problem = "the next session changed Wallspin.cfg";
      }
      if (hasTemporary(session)) ++tally.leftAfterNextRuns;
      if (problem.empty()) problem = judgeNothingNew(session, allowed);
    }
    EXPECT_EQ("", problem) << what << " under " << fault.label
                           << "\nstandard error: " << killed.errors;
    if (problem.empty()) ++tally.survived;
  }
  EXPECT_TRUE(through) << what << ": no run got through within " << maxCallsTried << " calls";
  EXPECT_GT(tally.tried, 0) << what << ": no kill happened: is the preload library loaded?";
  std::printf(
      "kill points | %s | %d | %d | temporary files left at once: %d; after the next rotation "
      "and session: %d |\n",
      what.c_str(), tally.tried, tally.survived, tally.leftAfterKill, tally.leftAfterNextRuns);
  std::fflush(stdout);
}

TEST(Kills, ARotationKilledAtAnyCallLeavesWholeScreensAndNothingThatAccumulates) {
  const Subject subject = rotatorSubject();
  killAtEveryCall("rotator, five sets", subject,
                  [&subject](const Outcome&, const Outcome& rotation) {
                    return judgeRotatorsNextRotation(subject, rotation);
                  });
}

struct SessionCase {
  const char* what;
  bool withList;
  bool withMark;
};

class SessionKills : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionKills, ASessionKilledAtAnyCallKeepsOnlyWholeCommittedSets) {
  const Subject subject = configuratorKillSubject(GetParam().withList, GetParam().withMark);
  killAtEveryCall(GetParam().what, subject,
                  [&subject](const Outcome& killed, const Outcome& rotation) {
                    return judgeSessionsNextRotation(subject, killed, rotation);
                  },
                  {"old/OLD.ans", "old/LOGON.ans", "old/LOGON.bbs", "old/LOGON.rip"});
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SessionKills,
    ::testing::Values(SessionCase{"configurator, list with an end-of-file mark", true, true},
                      SessionCase{"configurator, list without a mark", true, false},
                      SessionCase{"configurator, no list yet", false, false}),
    [](const auto& session) {
      if (!session.param.withList) return std::string("NoListYet");
      return std::string(session.param.withMark ? "ListWithMark" : "ListWithoutMark");
    });

}  // namespace
}  // namespace wall::testing
