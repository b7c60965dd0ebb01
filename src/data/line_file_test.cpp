#include "data/line_file.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>

#include <grp.h>
#include <sched.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "temp_dir.h"

namespace wall {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The error number of the fatal stop that `action` ends in, or nothing.
template <typename Action>
std::optional<int> stopNumberOf(Action action) {
  try {
    action();
  } catch (const FatalStop& stop) {
    return stop.errorNumber;
  }
  return std::nullopt;
}

std::vector<std::string> readAllLines(LineFile& file) {
  std::vector<std::string> lines;
  while (!file.atEnd()) lines.push_back(file.readLine());
  return lines;
}

struct ReadCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(LineFile, ReadsLinesByTheLineRules) {
  using namespace std::string_literals;
  const std::string x300(300, 'x');
  const std::string x255(255, 'x');
  const ReadCase cases[] = {
      {"CR and CR LF end lines", "AB\rCD\r\n", {"AB", "CD"}},
      {"a long line keeps 255 bytes", x300 + "\r\nE", {x255, "E"}},
      {"a lone LF is a character", "AB\nCD\n", {"AB\nCD\n"}},
      {"the end-of-file mark ends the file", "AB\x1a" "CD\r\n", {"AB"}},
      {"an empty file has no line", "", {}},
      {"an empty line before the end is a line", "A\r\n\r\n", {"A", ""}},
      {"CR CR LF is a line and an empty line", "A\r\r\nB", {"A", "", "B"}},
      {"NUL and TAB are ordinary", "a\0b\tc\r\n"s, {"a\0b\tc"s}},
      {"a last line without line end", "one\r\ntwo", {"one", "two"}},
      {"the mark after a long line is never passed", x300 + "\x1a" + "more\r\n", {x255}},
      {"a megabyte without CR is one line", std::string(1 << 20, 'q') + "\r\nz",
       {std::string(255, 'q'), "z"}},
      {"binary bytes", "\xff\xfe\x01\x02\r\x80", {"\xff\xfe\x01\x02", "\x80"}},
  };
  TempDir dir;
  for (const ReadCase& c : cases) {
    writeFile(dir / "in", c.bytes);
    LineFile file;
    file.assign(dir / "in");
    ASSERT_EQ(0, file.openForReading()) << c.what;
    EXPECT_EQ(c.lines, readAllLines(file)) << c.what;
    // At the end, reading goes on giving the empty text without an error.
    EXPECT_TRUE(file.atEnd()) << c.what;
    EXPECT_EQ("", file.readLine()) << c.what;
    EXPECT_EQ("", file.readLine()) << c.what;
    EXPECT_EQ(0, file.readInteger()) << c.what;
    EXPECT_TRUE(file.atEnd()) << c.what;
    file.close();
  }
}

TEST(LineFile, AtEndConsumesNothing) {
  TempDir dir;
  writeFile(dir / "in", "A\r\n\r\n");
  LineFile file;
  file.assign(dir / "in");
  ASSERT_EQ(0, file.openForReading());
  EXPECT_FALSE(file.atEnd());
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ("A", file.readLine());
  EXPECT_FALSE(file.atEnd());  // the empty line is still to be read
  EXPECT_EQ("", file.readLine());
  EXPECT_TRUE(file.atEnd());
  file.close();
}

struct IntegerCase {
  std::string bytes;
  std::optional<std::int32_t> value;  // nothing: malformed, error 106
  std::string restOfFile;             // what readLine gives after the number and skipLine
};

TEST(LineFile, ReadsIntegersAcrossLines) {
  const IntegerCase cases[] = {
      {"  \r\n\r\n12 x\r\nnext\r\n", 12, "next"},
      {" 42 \r\n", 42, ""},
      {"-7\r\nA", -7, "A"},
      {"$1F\r\n", 31, ""},
      {"\t\x01\x02 5\r\n", 5, ""},
      {"\r\n\x1a" "7\r\n", 0, ""},
      {"", 0, ""},
      {"0000000000000000000000000000000000000009\r\nB", 0, "B"},  // the token is 32 bytes
      {"3x\r\n", std::nullopt, ""},
      {"abc\r\n", std::nullopt, ""},
      {"-\r\n", std::nullopt, ""},
      {"C:\\ART\\X.ANS\r\n", std::nullopt, ""},
      {"99999999999\r\n", std::nullopt, ""},
  };
  TempDir dir;
  for (const IntegerCase& c : cases) {
    writeFile(dir / "in", c.bytes);
    LineFile file;
    file.assign(dir / "in");
    ASSERT_EQ(0, file.openForReading());
    std::int32_t value = 0;
    std::optional<int> stop = stopNumberOf([&] { value = file.readInteger(); });
    if (!c.value) {
      EXPECT_EQ(DosError::MalformedNumber, stop) << c.bytes;
      continue;
    }
    ASSERT_FALSE(stop) << c.bytes;
    EXPECT_EQ(*c.value, value) << c.bytes;
    file.skipLine();
    EXPECT_EQ(c.restOfFile, file.readLine()) << c.bytes;
  }
}

TEST(LineFile, WritesNumbersAndLines) {
  TempDir dir;
  LineFile file;
  file.assign(dir / "out");
  file.create();
  file.writeInteger(-1);
  file.writeLine("");
  file.writeInteger(0);
  file.write(" ");
  file.writeInteger(INT32_MIN);
  file.writeLine("|end");
  file.writeLine("");
  file.close();
  EXPECT_EQ("-1\r\n0 -2147483648|end\r\n\r\n", readFile(dir / "out"));
}

// Nothing of an append reaches the list before its commit; the commit writes it whole after
// the old content (cut at a mark among its last 128 bytes), and later writes wait for the next.
TEST(LineFile, AnAppendReachesTheListOnlyAtItsCommit) {
  TempDir dir;
  writeFile(dir / "list", "old\r\n\x1a");
  LineFile file;
  file.assign(dir / "list");
  ASSERT_EQ(0, file.openForAppending());
  EXPECT_EQ("old\r\n\x1a", readFile(dir / "list"));  // the mark stays until the commit
  file.write(std::string(300, 'a'));
  EXPECT_EQ("old\r\n\x1a", readFile(dir / "list"));
  file.keepWritten();
  EXPECT_EQ("old\r\n" + std::string(300, 'a'), readFile(dir / "list"));
  file.writeLine("b");
  EXPECT_EQ("old\r\n" + std::string(300, 'a'), readFile(dir / "list"));
  file.close();
  EXPECT_EQ("old\r\n" + std::string(300, 'a') + "b\r\n", readFile(dir / "list"));
  EXPECT_EQ("list", testing::listDirectory(dir.path().string()));
}

struct AppendCase {
  const char* what;
  std::string before;
  std::string kept;  // what of `before` comes in front of the appended text
};

TEST(LineFile, OpenForAppendingCutsAMarkNearTheEnd) {
  const std::string far = "A\x1a" + std::string(200, 'z');
  const AppendCase cases[] = {
      {"a mark as the last byte", "one\r\ntwo\r\n\x1a", "one\r\ntwo\r\n"},
      {"the first mark of the last 128 bytes", "one\r\n\x1axx\x1ayy", "one\r\n"},
      {"no mark", "one\r\n", "one\r\n"},
      {"a mark further than 128 bytes from the end stays", far, far},
      {"an empty file", "", ""},
  };
  TempDir dir;
  for (const AppendCase& c : cases) {
    writeFile(dir / "list", c.before);
    LineFile file;
    file.assign(dir / "list");
    ASSERT_EQ(0, file.openForAppending()) << c.what;
    EXPECT_EQ(c.before, readFile(dir / "list")) << c.what;
    file.writeLine("new");
    file.close();
    EXPECT_EQ(c.kept + "new\r\n", readFile(dir / "list")) << c.what;
  }
}

// Sessions that append at the same time each keep their set, in the order of their commits:
// a commit reads the list as it is then, not as it was at the open.
TEST(LineFile, SessionsAppendingAtOnceKeepEverySet) {
  struct Case {
    const char* what;
    std::string before;  // "<missing>": no list
    std::string after;
  } const cases[] = {
      {"an existing list with a mark", "old\r\n\x1a", "old\r\nB\r\nA\r\n"},
      {"no list yet", "<missing>", "B\r\nA\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.before != "<missing>") writeFile(dir / "list", c.before);
    LineFile first, second;
    for (LineFile* session : {&first, &second}) {
      session->assign(dir / "list");
      if (session->openForAppending() == DosError::FileNotFound) session->createForAppending();
    }
    first.writeLine("A");
    second.writeLine("B");
    second.keepWritten();
    first.keepWritten();
    first.close();
    second.close();
    EXPECT_EQ(c.after, readFile(dir / "list")) << c.what;
    EXPECT_EQ("list", testing::listDirectory(dir.path().string())) << c.what;
  }
}

// The commit waits for the directory's lock, and only the commit holds it: a session that is
// open, with its set typed but not committed, blocks nobody.
TEST(LineFile, OnlyACommitHoldsTheListsLock) {
  TempDir dir;
  writeFile(dir / "list", "old\r\n");
  LineFile open;
  open.assign(dir / "list");
  ASSERT_EQ(0, open.openForAppending());
  open.writeLine("typed, not committed");
  int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(0, ::flock(directory, LOCK_EX | LOCK_NB));  // free while a session is open

  int done[2];
  ASSERT_EQ(0, ::pipe(done));
  pid_t child = ::fork();
  if (child == 0) {
    ::alarm(20);
    LineFile list;
    list.assign(dir / "list");
    if (list.openForAppending() != 0) ::_exit(1);
    list.writeLine("committed");
    list.close();
    (void)!::write(done[1], "d", 1);
    ::_exit(0);
  }
  ::close(done[1]);
  pollfd waiting{done[0], POLLIN, 0};
  EXPECT_EQ(0, ::poll(&waiting, 1, 300)) << "the commit did not wait for the lock";
  EXPECT_EQ("old\r\n", readFile(dir / "list"));
  ::flock(directory, LOCK_UN);
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ("old\r\ncommitted\r\n", readFile(dir / "list"));
  ::close(done[0]);
  ::close(directory);
}

// The list's owner, group and mode go over to each new list; setuid and the like do not.
TEST(LineFile, ACommittedListKeepsItsOwnerAndMode) {
  TempDir dir;
  writeFile(dir / "list", "old\r\n");
  ASSERT_EQ(0, ::chmod((dir / "list").c_str(), 06640));
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown((dir / "list").c_str(), 65534, 65534));
  }
  LineFile list;
  list.assign(dir / "list");
  ASSERT_EQ(0, list.openForAppending());
  list.writeLine("set");
  list.close();
  struct stat info;
  ASSERT_EQ(0, ::stat((dir / "list").c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 07777);
  if (root) {
    EXPECT_EQ(65534u, info.st_uid);
  }
  EXPECT_EQ("old\r\nset\r\n", readFile(dir / "list"));
}

// A list that can be written in a directory that cannot take a new list fails at the open, as
// a read-only list does, and stays as it was.
TEST(LineFile, AListWhoseDirectoryCannotTakeACommitFailsAtTheOpen) {
  // 0555: no new file can be made beside the list; 0333: the directory cannot be read, so it
  // can be neither locked nor synced.
  for (mode_t directoryMode : {0555, 0333}) {
    SCOPED_TRACE(std::to_string(directoryMode));
    TempDir dir;
    ::mkdir((dir / "board").c_str(), 0755);
    writeFile(dir / "board/list", "old\r\n");
    ::chmod((dir / "board/list").c_str(), 0666);
    ::chmod((dir / "board").c_str(), directoryMode);
    testing::ChildResult result = testing::runInChild(
        [&] {
          LineFile list;
          list.assign("board/list");
          return list.openForAppending();
        },
        dir.path().string(), testing::dropToNobody);
    EXPECT_EQ(DosError::AccessDenied, result.exitStatus);
    ::chmod((dir / "board").c_str(), 0755);
    EXPECT_EQ("old\r\n", readFile(dir / "board/list"));
  }
}

TEST(LineFile, OpenFailuresAreReturned) {
  TempDir dir;
  ::mkdir((dir / "sub").c_str(), 0755);
  struct OpenCase {
    std::string name;
    int number;
  } cases[] = {
      {dir / "missing", DosError::FileNotFound},
      {dir / "nodir/file", DosError::PathNotFound},
      {dir / "sub", DosError::AccessDenied},
      {"", DosError::FileNotFound},
  };
  for (const OpenCase& c : cases) {
    LineFile file;
    file.assign(c.name);
    EXPECT_EQ(c.number, file.openForReading()) << c.name;
    EXPECT_EQ(LineFileState::Closed, file.state());
    EXPECT_EQ(c.number, file.openForAppending()) << c.name;
    EXPECT_EQ(LineFileState::Closed, file.state());
  }
  EXPECT_EQ("sub", testing::listDirectory(dir.path().string()));  // nothing was created
}

TEST(LineFile, CreateFailuresAreFatal) {
  TempDir dir;
  ::mkdir((dir / "sub").c_str(), 0755);
  LineFile file;
  file.assign(dir / "nodir/screen.ans");
  EXPECT_EQ(DosError::PathNotFound, stopNumberOf([&] { file.create(); }));
  file.assign(dir / "sub");
  EXPECT_EQ(DosError::AccessDenied, stopNumberOf([&] { file.create(); }));
}

TEST(LineFile, OperationsInTheWrongStateAreFatal) {
  TempDir dir;
  writeFile(dir / "in", "x\r\n");
  LineFile closed;
  EXPECT_EQ(DosError::FileNotOpenForInput, stopNumberOf([&] { closed.readLine(); }));
  EXPECT_EQ(DosError::FileNotOpenForInput, stopNumberOf([&] { closed.atEnd(); }));
  EXPECT_EQ(DosError::FileNotOpenForInput, stopNumberOf([&] { closed.skipLine(); }));
  EXPECT_EQ(DosError::FileNotOpenForInput, stopNumberOf([&] { closed.readInteger(); }));
  EXPECT_EQ(DosError::FileNotOpenForOutput, stopNumberOf([&] { closed.writeLine("x"); }));
  EXPECT_EQ(DosError::FileNotOpen, stopNumberOf([&] { closed.close(); }));

  LineFile reading;
  reading.assign(dir / "in");
  ASSERT_EQ(0, reading.openForReading());
  EXPECT_EQ(DosError::FileNotOpenForOutput, stopNumberOf([&] { reading.write("x"); }));
  EXPECT_EQ(DosError::FileNotOpenForOutput, stopNumberOf([&] { reading.writeInteger(1); }));

  LineFile writing;
  writing.assign(dir / "out");
  writing.create();
  EXPECT_EQ(DosError::FileNotOpenForInput, stopNumberOf([&] { writing.readLine(); }));
}

TEST(LineFile, AnOpenOfAnOpenFileClosesItFirst) {
  TempDir dir;
  LineFile file;
  file.assign(dir / "out");
  file.create();
  file.writeLine("written");
  ASSERT_EQ(0, file.openForReading());  // writes out and renames, then reads the same file
  EXPECT_EQ("written", file.readLine());
  file.close();
  EXPECT_EQ(LineFileState::Closed, file.state());
}

TEST(LineFile, CreatedFileReplacesTheOldOneOnlyAtClose) {
  TempDir dir;
  writeFile(dir / "screen.ans", "old screen\r\n");
  ::chmod((dir / "screen.ans").c_str(), 0640);
  {
    LineFile file;
    file.assign(dir / "screen.ans");
    file.create();
    file.writeLine(std::string(100000, 'n'));
    EXPECT_EQ("old screen\r\n", readFile(dir / "screen.ans"));
    file.close();
  }
  EXPECT_EQ(std::string(100000, 'n') + "\r\n", readFile(dir / "screen.ans"));
  struct stat info;
  ASSERT_EQ(0, ::stat((dir / "screen.ans").c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 07777);
  EXPECT_EQ("screen.ans", testing::listDirectory(dir.path().string()));
}

TEST(LineFile, NewFileGetsTheUsualMode) {
  TempDir dir;
  mode_t old = ::umask(027);
  LineFile file;
  file.assign(dir / "new.bbs");
  file.create();
  file.close();
  ::umask(old);
  struct stat info;
  ASSERT_EQ(0, ::stat((dir / "new.bbs").c_str(), &info));
  // The mode is read from the umask once per process, so accept either umask of this run.
  EXPECT_TRUE((info.st_mode & 07777) == 0640 || (info.st_mode & 07777) == (0644 & ~old))
      << std::oct << (info.st_mode & 07777);
}

TEST(LineFile, ALinkedScreenIsReplacedWhereTheLinkPoints) {
  TempDir dir;
  ::mkdir((dir / "art").c_str(), 0755);
  writeFile(dir / "art/real.ans", "old\r\n");
  ASSERT_EQ(0, ::symlink("art/real.ans", (dir / "link.ans").c_str()));
  LineFile file;
  file.assign(dir / "link.ans");
  file.create();
  file.writeLine("new");
  file.close();
  struct stat info;
  ASSERT_EQ(0, ::lstat((dir / "link.ans").c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ("new\r\n", readFile(dir / "art/real.ans"));
  EXPECT_EQ("real.ans", testing::listDirectory(dir / "art"));
}

TEST(LineFile, AStopLeavesFilesAsTheyWere) {
  TempDir dir;
  writeFile(dir / "screen.ans", "old\r\n");
  writeFile(dir / "list", "set\r\n\x1a\x1a");
  {
    LineFile screen;
    screen.assign(dir / "screen.ans");
    screen.create();
    screen.writeLine(std::string(200000, 'x'));
    LineFile list;
    list.assign(dir / "list");
    ASSERT_EQ(0, list.openForAppending());
    list.writeLine(std::string(1000, 'y'));
    EXPECT_EQ("set\r\n\x1a\x1a", readFile(dir / "list"));
    // Both are destroyed without close, as when a stop unwinds the program.
  }
  EXPECT_EQ("old\r\n", readFile(dir / "screen.ans"));
  EXPECT_EQ("set\r\n\x1a\x1a", readFile(dir / "list"));
  EXPECT_EQ("list,screen.ans", testing::listDirectory(dir.path().string()));
}

TEST(LineFile, KeptAppendSurvivesAStop) {
  TempDir dir;
  writeFile(dir / "list", "a\r\n");
  {
    LineFile list;
    list.assign(dir / "list");
    ASSERT_EQ(0, list.openForAppending());
    list.writeLine("whole set");
    list.keepWritten();
  }
  EXPECT_EQ("a\r\nwhole set\r\n", readFile(dir / "list"));
}

struct LimitedAppendCase {
  const char* what;
  rlim_t fileSizeLimit;  // RLIMIT_FSIZE while the set is appended
  int status;            // the child's exit status: 0, or the fatal stop's number
  const char* after;     // the list afterwards
};

// A kept set that a file-size limit cuts off half-way is not kept in pieces, and a limit that
// would keep the end-of-file mark from going back fails the open with the file untouched.
TEST(LineFile, AppendUnderAFileSizeLimitKeepsOnlyWholeSets) {
  const LimitedAppendCase cases[] = {
      {"room for the set", 1 << 20, 0, "a\r\nwhole set\r\n"},
      {"the set cut off half-way", 10, 101, "a\r\n\x1a"},
      {"the limit below the mark", 3, 101, "a\r\n\x1a"},
  };
  for (const LimitedAppendCase& c : cases) {
    TempDir dir;
    writeFile(dir / "list", "a\r\n\x1a");
    testing::ChildResult result = testing::runInChild(
        [] {
          return runProgram([] {
            LineFile list;
            list.assign("list");
            if (int error = list.openForAppending(); error != 0) fatalStop(error);
            list.writeLine("whole set");
            list.keepWritten();
            list.close();
            return 0;
          });
        },
        dir.path().string(),
        [&c] {
          ::signal(SIGXFSZ, SIG_IGN);
          rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
          ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    EXPECT_EQ(c.status, result.exitStatus) << c.what << ": " << result.output;
    EXPECT_EQ(c.after, readFile(dir / "list")) << c.what;
  }
}

// A commit that a file-size limit cuts off half-way leaves the list as it was, with its
// mark, and ends in the fatal stop 101; a stop before any commit changes nothing, however much
// was written.
TEST(LineFile, ACommitThatDoesNotFitLeavesTheListAsItWas) {
  struct Case {
    const char* what;
    rlim_t limit;  // RLIMIT_FSIZE after the open
    bool commit;
    int status;
  } const cases[] = {
      {"the set does not fit", 50, true, DosError::DiskWriteError},
      {"stopped before the commit", 20, false, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir / "list", "old set\r\n\x1a");
    testing::ChildResult result = testing::runInChild(
        [&] {
          ::signal(SIGXFSZ, SIG_IGN);
          LineFile list;
          list.assign("list");
          if (list.openForAppending() != 0) return 1;
          return runProgram([&] {
            rlimit limit{c.limit, c.limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
            list.write(std::string(300, 's'));
            if (c.commit) list.keepWritten();
            return 0;
          });
        },
        dir.path().string());
    EXPECT_EQ(c.status, result.exitStatus) << c.what << ": " << result.output;
    EXPECT_EQ("old set\r\n\x1a", readFile(dir / "list")) << c.what;
    EXPECT_EQ("list", testing::listDirectory(dir.path().string())) << c.what;
  }
}

TEST(LineFile, AKeptCreatedFileIsPutInPlaceByAStop) {
  TempDir dir;
  writeFile(dir / "old", "old\r\n");
  {
    LineFile kept, dropped;
    kept.assign(dir / "new");
    kept.create();
    kept.writeLine("whole set");
    kept.keepWritten();
    dropped.assign(dir / "old");
    dropped.create();
    dropped.writeLine("unfinished");
  }
  EXPECT_EQ("whole set\r\n", readFile(dir / "new"));
  EXPECT_EQ("old\r\n", readFile(dir / "old"));
  EXPECT_EQ("new,old", testing::listDirectory(dir.path().string()));
}

struct CopyCase {
  const char* what;
  std::string bytes;
  std::string copied;
};

// Each case is copied alone and again behind a first line that puts its bytes across the edge
// of the 64 KB read buffer (a CR as the buffer's last byte, its LF as the next one's first).
TEST(LineFile, CopiesLinesWhole) {
  using namespace std::string_literals;
  const std::string longLine(100000, 'L');
  const CopyCase cases[] = {
      {"CR LF lines stay as they are", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"a lone CR gains its LF", "A\rB\r\n", "A\r\nB\r\n"},
      {"a lone CR at the end", "A\r", "A\r\n"},
      {"a last line without an end", "A\r\nB", "A\r\nB\r\n"},
      {"a lone LF stays inside its line", "a\nb\r\nc\n", "a\nb\r\nc\n\r\n"},
      {"an LF before a CR LF", "a\n\r\n", "a\n\r\n"},
      {"empty lines", "\r\n\r\r\n", "\r\n\r\n\r\n"},
      {"the mark ends the copy", "A\r\nB\x1a" "after\r\n"s, "A\r\nB\r\n"},
      {"a CR before the mark", "A\r\x1a" "after"s, "A\r\n"},
      {"a CR LF before the mark", "A\r\n\x1a"s, "A\r\n"},
      {"the mark first", "\x1a" "after\r\n"s, ""},
      {"nothing", "", ""},
      {"a line longer than the buffer", longLine + "\nlf\r\x1a" "after", longLine + "\nlf\r\n"},
      {"CR CR LF", "a\r\r\nb", "a\r\n\r\nb\r\n"},
  };
  for (std::size_t shift = 0; shift <= 4; ++shift) {
    // Shift 0: the case alone; then a first line ending 4, 3, 2 or 1 bytes before the edge.
    const std::string first =
        shift == 0 ? "" : std::string(64 * 1024 - 2 - (5 - shift), 'P') + "\r\n";
    for (const CopyCase& c : cases) {
      TempDir dir;
      writeFile(dir / "src", first + c.bytes);
      LineFile source, copy;
      source.assign(dir / "src");
      ASSERT_EQ(0, source.openForReading());
      copy.assign(dir / "dst");
      copy.create();
      source.copyLinesTo(copy);
      EXPECT_TRUE(source.atEnd()) << c.what;
      source.close();
      copy.close();
      EXPECT_EQ(first + c.copied, readFile(dir / "dst")) << c.what << ", shift " << shift;
    }
  }
}

// The fatal stop as a whole program sees it: one line on standard output and the exit status.
TEST(FatalStop, WritesItsLineAndEndsWithTheNumber) {
  TempDir dir;
  writeFile(dir / "count", "abc\r\n");
  testing::ChildResult result = testing::runInChild(
      [&] {
        return runProgram([&] {
          LineFile file;
          file.assign("count");
          if (file.openForReading() != 0) return 1;
          file.readInteger();
          return 0;
        });
      },
      dir.path().string());
  EXPECT_EQ(106, result.exitStatus);
  EXPECT_TRUE(result.output.starts_with("Runtime error 106 at ")) << result.output;
  EXPECT_TRUE(result.output.ends_with(".\r\n")) << result.output;
  EXPECT_EQ(std::string("Runtime error 106 at 0000:0000.\r\n").size(), result.output.size());

  result = testing::runInChild([] { return runProgram([]() -> int { fatalStop(2); }); });
  EXPECT_EQ(2, result.exitStatus);
  EXPECT_TRUE(result.output.starts_with("Runtime error 002 at ")) << result.output;
}

TEST(FatalStop, LineNamesThePlaceInHex) {
  EXPECT_EQ("Runtime error 005 at 0002:01AF.\r\n", fatalStopLine(5, StopPlace{2, 0x1AF}));
  EXPECT_EQ("Runtime error 162 at 0000:0000.\r\n", fatalStopLine(162, StopPlace{}));
  StopPlace here = stopPlaceOf(std::source_location::current());
  StopPlace there = stopPlaceOf(std::source_location::current());
  EXPECT_EQ(here.segment, there.segment);
  EXPECT_EQ(here.offset + 1, there.offset);
}

// Host failures produced for real, in a child process so that limits, mounts and dropped
// privileges stay there.
TEST(HostErrors, TooManyOpenFilesIsFour) {
  TempDir dir;
  writeFile(dir / "in", "x");
  testing::ChildResult result = testing::runInChild(
      [&] {
        rlimit limit{3, 3};  // standard input, output and error only
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 200;
        LineFile file;
        file.assign("in");
        int read = file.openForReading();
        return runProgram([&] {
          LineFile out;
          out.assign("out");
          out.create();
          return read == DosError::TooManyOpenFiles ? 0 : 1;
        });
      },
      dir.path().string());
  EXPECT_EQ(DosError::TooManyOpenFiles, result.exitStatus) << result.output;
  EXPECT_TRUE(result.output.starts_with("Runtime error 004 at ")) << result.output;
}

// True when this process may make a private mount namespace and mount in it.
bool canMount() {
  testing::ChildResult probe = testing::runInChild([] {
    if (::unshare(CLONE_NEWNS) != 0) return 1;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 1;
    return 0;
  });
  return probe.exitStatus == 0;
}

// Runs `program` in a grandchild inside a private mount namespace where `mountIt` ran, then
// `check` there; gives "" when all went as expected, else what went wrong.
std::string inPrivateMount(const std::function<bool()>& mountIt,
                           const std::function<int()>& program,
                           const std::function<std::string(const testing::ChildResult&)>& check) {
  testing::ChildResult outer = testing::runInChild([&] {
    if (::unshare(CLONE_NEWNS) != 0) return 201;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 202;
    if (!mountIt()) return 203;
    testing::ChildResult inner = testing::runInChild(program);
    std::string problem = check(inner);
    std::fputs(problem.c_str(), stderr);
    return problem.empty() ? 0 : 1;
  });
  if (outer.exitStatus == 0) return "";
  return "status " + std::to_string(outer.exitStatus) + ": " + outer.errors;
}

TEST(HostErrors, AFullDiskIs101AndTheOldFileStays) {
  if (!canMount()) GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
  TempDir dir;
  const std::string disk = dir / "disk";
  ::mkdir(disk.c_str(), 0755);
  std::string problem = inPrivateMount(
      [&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
        writeFile(disk + "/screen.ans", "old\r\n");
        return true;
      },
      [&] {
        return runProgram([&] {
          LineFile file;
          file.assign(disk + "/screen.ans");
          file.create();
          for (int i = 0; i < 100; ++i) file.writeLine(std::string(4096, 'x'));
          file.close();
          return 0;
        });
      },
      [&](const testing::ChildResult& run) -> std::string {
        if (run.exitStatus != DosError::DiskWriteError) return "exit " + run.output;
        if (!run.output.starts_with("Runtime error 101 at ")) return "output " + run.output;
        if (readFile(disk + "/screen.ans") != "old\r\n") return "the old screen changed";
        if (testing::listDirectory(disk) != "screen.ans") return "left " + testing::listDirectory(disk);
        return "";
      });
  EXPECT_EQ("", problem);
}

TEST(HostErrors, AReadOnlyFileSystemIs150) {
  if (!canMount()) GTEST_SKIP() << "a read-only bind mount is not allowed here";
  TempDir dir;
  const std::string disk = dir / "ro";
  ::mkdir(disk.c_str(), 0755);
  writeFile(disk + "/Wallspin.dat", "set\r\n");
  std::string problem = inPrivateMount(
      [&] {
        return ::mount(disk.c_str(), disk.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               ::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
      },
      [&] {
        LineFile list;
        list.assign(disk + "/Wallspin.dat");
        if (list.openForAppending() != DosError::DiskWriteProtected) return 1;
        return runProgram([&] {
          LineFile file;
          file.assign(disk + "/screen.ans");
          file.create();
          return 0;
        });
      },
      [&](const testing::ChildResult& run) -> std::string {
        if (run.exitStatus != DosError::DiskWriteProtected) {
          return "exit " + std::to_string(run.exitStatus) + " " + run.output;
        }
        if (!run.output.starts_with("Runtime error 150 at ")) return "output " + run.output;
        return "";
      });
  EXPECT_EQ("", problem);
}

TEST(HostErrors, AccessDeniedIsFive) {
  TempDir dir;
  writeFile(dir / "secret", "x\r\n");
  ::chmod((dir / "secret").c_str(), 0000);
  writeFile(dir / "screen.ans", "old\r\n");
  ::chmod((dir / "screen.ans").c_str(), 0444);
  testing::ChildResult result = testing::runInChild(
      [&] {
        LineFile secret;
        secret.assign("secret");
        if (secret.openForReading() != DosError::AccessDenied) return 1;
        if (secret.openForAppending() != DosError::AccessDenied) return 2;
        return runProgram([] {
          LineFile screen;
          screen.assign("screen.ans");
          screen.create();
          screen.writeLine("new");
          screen.close();
          return 0;
        });
      },
      dir.path().string(), testing::dropToNobody);
  EXPECT_EQ(DosError::AccessDenied, result.exitStatus) << result.output;
  EXPECT_TRUE(result.output.starts_with("Runtime error 005 at ")) << result.output;
  EXPECT_EQ("old\r\n", readFile(dir / "screen.ans"));
}

}  // namespace
}  // namespace wall
