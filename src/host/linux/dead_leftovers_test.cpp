#include "host/linux/dead_leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "host/file_host.h"
#include "host_run.h"
#include "replaced_file.h"
#include "temp_dir.h"

namespace wall {
namespace {

using test::listDirectory;
using test::readFile;
using test::replaceWith;
using test::TempDir;
using test::writeFile;

constexpr uid_t nobody = test::nobodyUser;

// A board in `board` whose one set installs logon.ans as display/LOGON.ans; its display
// directory.
std::string boardOfOneScreen(const TempDir& board) {
  const std::string display = board / "display";
  ::mkdir(display.c_str(), 0755);
  writeFile(board / "Wallspin.cfg", "BBS\r\nSysop\r\ndisplay/\r\n");
  writeFile(board / "Wallspin.dat",
            "LOGON\r\nYES\r\n0\r\nlogon.ans\r\nNONE\r\nNONE\r\n********\r\n");
  writeFile(board / "logon.ans", "new\r\n");
  return display;
}

// Only names that are provably a dead run's own go: the exact pattern, a regular file of this
// user with one name, bearing the mark every new version carries until it is in place and that
// nobody else could have given it (the sticky bit; the attribute where no group or other may
// write the file), and no living writer's lock on it. The next rotation clears them. A
// sysop's file of such a name (no mark, whatever its mode) and the list's lock file stay.
TEST(HostFile, ANewRunRemovesOnlyDeadLeftoversOfItsOwn) {
  TempDir board;
  const std::string display = boardOfOneScreen(board);
  auto in = [&display](const char* name) { return display + "/" + name; };
  // As a killed run leaves its new version: mode 0600, marked.
  auto leftover = [&in](const char* name, std::string_view mark = "new version") {
    writeFile(in(name), "a killed run's");
    ::chmod(in(name).c_str(), 0600);
    return ::setxattr(in(name).c_str(), "user.wall", mark.data(), mark.size(), 0) == 0;
  };
  if (!leftover(".wall-Dead01")) GTEST_SKIP() << "no user attributes on this file system";
  leftover(".wall-Live01");
  leftover(".wall-Dead01.ans");
  leftover(".wall-Two001");
  ASSERT_EQ(0, ::link(in(".wall-Two001").c_str(), in("other-name").c_str()));
  leftover(".wall-Mark01", "another mark");
  // As a killed run leaves an unnamed new version it had just named: its mode to be, and the
  // sticky bit for its mark.
  auto unnamedLeftover = [&in](const char* name, mode_t mode) {
    writeFile(in(name), "a killed run's");
    ::chmod(in(name).c_str(), mode | S_ISVTX);
  };
  unnamedLeftover(".wall-Stck01", 0644);
  unnamedLeftover(".wall-Stck02", 0600);
  // The screen of a group's board is made with the group's write bit: only its owner could
  // have set the sticky bit, whoever may write it.
  unnamedLeftover(".wall-StckGr", 0664);
  unnamedLeftover(".wall-StckOp", 0646);
  // Marked, but others (or the group) could have written or marked it: not provably a run's.
  leftover(".wall-Open01");
  ::chmod(in(".wall-Open01").c_str(), 0666);
  leftover(".wall-Grp001");
  ::chmod(in(".wall-Grp001").c_str(), 0620);
  writeFile(in(".wall-short"), "not the pattern");
  writeFile(in(".wall-AbCdEf"), "the sysop's");  // the pattern, unmarked, mode 0644
  writeFile(in(".wall-Sysop6"), "the sysop's, private");
  ::chmod(in(".wall-Sysop6").c_str(), 0600);
  writeFile(in(".wall-lock"), "");
  ::chmod(in(".wall-lock").c_str(), 0600);
  writeFile(in("target"), "linked to");
  ASSERT_EQ(0, ::symlink("target", in(".wall-Link01").c_str()));
  ASSERT_EQ(0, ::mkdir(in(".wall-Dir001").c_str(), 0755));
  int live = ::open(in(".wall-Live01").c_str(), O_RDONLY);
  ASSERT_EQ(0, ::flock(live, LOCK_EX));
  if (::geteuid() == 0) {
    leftover(".wall-Other1");
    ASSERT_EQ(0, ::chown(in(".wall-Other1").c_str(), nobody, nobody));
  }

  test::ChildResult run = test::runProgramHeadless({WALL_WALLSPIN_BIN}, board.path().string());
  ::close(live);

  EXPECT_EQ(0, run.exitStatus) << run.output << run.errors;
  std::string expected =
      ".wall-AbCdEf,.wall-Dead01.ans,.wall-Dir001,.wall-Grp001,.wall-Link01,.wall-Live01,"
      ".wall-Mark01,.wall-Open01,";
  if (::geteuid() == 0) expected += ".wall-Other1,";
  expected += ".wall-Sysop6,.wall-Two001,.wall-lock,.wall-short,LOGON.ans,other-name,target";
  EXPECT_EQ(expected, listDirectory(display));
  EXPECT_EQ("the sysop's", readFile(in(".wall-AbCdEf")));
  EXPECT_EQ("linked to", readFile(in("target")));
  EXPECT_EQ("new\r\n", readFile(in("LOGON.ans")));
}

// An unnamed new version is named without a lock of its own while its run holds its directory:
// a run that finds the directory held by another process leaves every leftover there for a
// run that is alone, and the next such run removes them.
TEST(HostFile, ALeftoverWaitsWhileAnotherProcessHoldsItsDirectory) {
  TempDir board;
  const std::string display = boardOfOneScreen(board);
  const std::string leftover = display + "/.wall-Dead01";
  writeFile(leftover, "a killed run's");
  ::chmod(leftover.c_str(), 01644);
  // Another run, living, as it holds the directory while it names its new versions.
  int living = ::open(display.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_LE(0, living);
  ASSERT_EQ(0, ::flock(living, LOCK_SH));

  test::ChildResult beside = test::runProgramHeadless({WALL_WALLSPIN_BIN}, board.path().string());
  EXPECT_EQ(0, beside.exitStatus) << beside.errors;
  EXPECT_EQ("new\r\n", readFile(display + "/LOGON.ans"));
  EXPECT_EQ("a killed run's", readFile(leftover)) << "swept beside a living run";

  ::close(living);
  test::ChildResult alone = test::runProgramHeadless({WALL_WALLSPIN_BIN}, board.path().string());
  EXPECT_EQ(0, alone.exitStatus) << alone.errors;
  EXPECT_EQ("<missing>", readFile(leftover)) << "not swept by a run alone";
  EXPECT_EQ("LOGON.ans", listDirectory(display));
}

// A run holds each directory it writes new versions in from its first file there, so that no
// other process sweeps it meanwhile; a file written outside a run holds nothing.
TEST(HostFile, ARunHoldsTheDirectoriesItWritesIn) {
  TempDir dir;
  // Whether another process may take the directory exclusively now.
  auto othersMaySweep = [&dir] {
    test::ChildResult probe = test::runInChild([&dir] {
      int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
      return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
    });
    return probe.exitStatus == 0;
  };
  test::ChildResult result = test::runInChild(
      [&] {
        replaceWith(dir / "outside.ans", "outside a run");
        if (!othersMaySweep()) return 1;
        {
          const auto kept = test::keepingRun();
          if (!othersMaySweep()) return 2;  // nothing written there yet
          replaceWith(kept, dir / "a.ans", "first");
          if (othersMaySweep()) return 3;
          replaceWith(kept, dir / "b.ans", "second");
          if (othersMaySweep()) return 4;
        }
        const auto next = test::keepingRun();  // the last run's locks are given up
        return othersMaySweep() ? 0 : 5;
      },
      dir.path().string());
  EXPECT_EQ(0, result.exitStatus) << result.errors;
}

// Each run sweeps a directory once, however many files it writes there, and the next run of the
// same process sweeps it again: a leftover a killed run made meanwhile does not stay.
TEST(HostFile, EachRunSweepsItsDirectoriesOnceAndTheNextRunAgain) {
  TempDir dir;
  const std::string leftover = dir / ".wall-Dead01";
  auto killedRunLeaves = [&leftover] {
    writeFile(leftover, "a killed run's");
    ::chmod(leftover.c_str(), 0600);
    return ::setxattr(leftover.c_str(), "user.wall", "new version", 11, 0) == 0;
  };
  if (!killedRunLeaves()) GTEST_SKIP() << "no user attributes on this file system";
  // In a child, whose host has swept no directory of another test.
  test::ChildResult result = test::runInChild(
      [&] {
        int wrong = 0;
        for (int run = 1; run <= 2; ++run) {
          const auto kept = test::keepingRun();
          replaceWith(dir / "a.ans", "first");
          if (readFile(leftover) != "<missing>") ++wrong;  // swept at the run's first file
          if (!killedRunLeaves()) return 3;
          replaceWith(dir / "b.ans", "second");
          if (readFile(leftover) == "<missing>") ++wrong;  // not swept twice in one run
        }
        return wrong;
      },
      dir.path().string());
  EXPECT_EQ(0, result.exitStatus) << result.errors;
}

}  // namespace
}  // namespace wall
