/*
 * Checks reading by lines and numbers, replacing a file whole, and adding to a list that changes
 * only at a commit. Most checks are templates over a `Files` type, run once on a scratch directory
 * and once on the in-memory host, so both hosts are held to the same results. A check puts raw
 * bytes under a name, works on them through a reader, writer or appender, then compares the bytes
 * and often the names left behind. Failures come in two forms: an open for reading or appending
 * returns one, while other operations stop fatally, which `stopNumberOf` turns into a number.
 * Refusals worded by the operating system are checked on the disk only, injected failures in
 * memory only.
 */
#include "data/line_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "child_process.h"
#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "host/run.h"
#include "host_run.h"
#include "memory_host.h"
#include "outcome.h"
#include "temp_dir.h"

namespace wall {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

using test::stopNumberOf;

// The files of a test on the disk: a scratch directory.
class DiskFiles {
 public:
  // The templates pass names through `path` because the disk needs the scratch directory in front,
  // while the in-memory host takes the name as it is.
  std::string path(std::string_view name) const { return dir_ / name; }
  void put(std::string_view name, std::string_view bytes) { writeFile(path(name), bytes); }
  void directory(std::string_view name) { std::filesystem::create_directory(path(name)); }
  std::string bytes(std::string_view name) const { return readFile(path(name)); }
  /// The names of the directory, sorted, joined with ",".
  std::string names() const { return test::listDirectory(dir_.path().string()); }
  /// The run over the host's own files.
  const Run& run() const { return run_; }

 private:
  TempDir dir_;
  Run run_{test::hostsFiles()};
};

// The files of a test on the in-memory host, and the run over them.
class MemoryFiles {
 public:
  std::string path(std::string_view name) const { return std::string(name); }
  void put(std::string_view name, std::string_view bytes) { host_.file(std::string(name), bytes); }
  void directory(std::string_view name) { host_.directory(std::string(name)); }
  std::string bytes(std::string_view name) const { return host_.read(std::string(name)); }
  std::string names() const { return host_.names(""); }
  test::MemoryHost& host() { return host_; }
  const Run& run() const { return run_; }

 private:
  // Declared before `run_`, which is built over it: members are made in this order and destroyed
  // in reverse, so the host outlives the run.
  test::MemoryHost host_;
  Run run_{host_};
};

// Asks `atEnd` before each read, because `readLine` gives the same empty text for an empty line
// and for the end of the file. Every call must therefore consume something, or the loop would not
// finish. The file must be open.
std::vector<std::string> readAllLines(LineReader& file) {
  std::vector<std::string> lines;
  while (!file.atEnd()) lines.push_back(file.readLine());
  return lines;
}

// `bytes` is a `std::string`, not a C string, so that a case can hold NUL. `lines` is what
// repeated `readLine` calls must give, in order and without line ends.
struct ReadCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

// Each case is read to its end by a reader of its own, then read further to show that the end is a
// stable state. An `ASSERT` that fails returns from this function, so the remaining cases are not
// run.
template <class Files>
void readsLinesByTheLineRules() {
  using namespace std::string_literals;
  // Of a line of 300 bytes the first 255 are kept and the other 45 are skipped; they must not turn
  // up as a line of their own.
  const std::string x300(300, 'x');
  const std::string x255(255, 'x');
  // A literal is split after `\x1a` where the next character is a hex digit, since the escape
  // would otherwise swallow it. In "A\r\r\nB" the first CR ends "A", the second takes the LF with
  // it and ends an empty line, and "B" follows, which makes three lines. The mark behind 300 bytes
  // checks that skipping the excess 45 bytes stops at the mark too.
  const ReadCase cases[] = {
      {"CR and CR LF end lines", "AB\rCD\r\n", {"AB", "CD"}},
      {"a long line keeps 255 bytes", x300 + "\r\nE", {x255, "E"}},
      {"a lone LF is a character", "AB\nCD\n", {"AB\nCD\n"}},
      {"the end-of-file mark ends the file",
       "AB\x1a"
       "CD\r\n",
       {"AB"}},
      {"an empty file has no line", "", {}},
      {"an empty line before the end is a line", "A\r\n\r\n", {"A", ""}},
      {"CR CR LF is a line and an empty line", "A\r\r\nB", {"A", "", "B"}},
      {"NUL and TAB are ordinary", "a\0b\tc\r\n"s, {"a\0b\tc"s}},
      {"a last line without line end", "one\r\ntwo", {"one", "two"}},
      {"the mark after a long line is never passed", x300 + "\x1a" + "more\r\n", {x255}},
      {"a megabyte without CR is one line",
       std::string(1 << 20, 'q') + "\r\nz",
       {std::string(255, 'q'), "z"}},
      {"binary bytes", "\xff\xfe\x01\x02\r\x80", {"\xff\xfe\x01\x02", "\x80"}},
  };
  Files files;
  for (const ReadCase& c : cases) {
    files.put("in", c.bytes);
    LineReader file(files.run());
    file.assign(files.path("in"));
    ASSERT_EQ(ErrorNumber::None, file.openForReading().number) << c.what;
    EXPECT_EQ(c.lines, readAllLines(file)) << c.what;
    // At the end, reading goes on giving the empty text without an error.
    EXPECT_TRUE(file.atEnd()) << c.what;
    EXPECT_EQ("", file.readLine()) << c.what;
    EXPECT_EQ("", file.readLine()) << c.what;
    // A number read at the end is 0 rather than a malformed number, so a caller that must tell the
    // two apart needs `readNumber`.
    EXPECT_EQ(0, file.readInteger()) << c.what;
    EXPECT_TRUE(file.atEnd()) << c.what;
    file.close();
  }
}

TEST(LineFile, ReadsLinesByTheLineRules) {
  readsLinesByTheLineRules<DiskFiles>();
}
TEST(LineFileOnMemoryHost, ReadsLinesByTheLineRules) {
  readsLinesByTheLineRules<MemoryFiles>();
}

// In the two data files a lone LF ends a line too, as a list saved by an editor on Linux has
// them; CR and CR LF stay what they were, and a screen keeps its lone LFs.
template <class Files>
void aDataFileEndsLinesAtALoneLf() {
  // `loneLineFeed` is what `metLoneLineFeed` must say once the whole file has been read. It is a
  // fact about the file, not about its last line.
  struct DataCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    bool loneLineFeed;
  };
  // In "A\n\rB" the LF ends "A" and the CR then ends an empty line, as only CR followed by LF is a
  // pair. In "A\r\r\nB" the LF belongs to the second CR, so the lines are split the same way but
  // no lone LF was met.
  const DataCase cases[] = {
      {"LF alone", "AB\nCD\n", {"AB", "CD"}, true},
      {"CR LF is one line end", "AB\r\nCD\r\n", {"AB", "CD"}, false},
      {"every kind mixed", "A\nB\r\nC\rD\n\nE", {"A", "B", "C", "D", "", "E"}, true},
      {"LF CR is two line ends", "A\n\rB", {"A", "", "B"}, true},
      {"CR CR LF stays a line and an empty line", "A\r\r\nB", {"A", "", "B"}, false},
      {"the mark still ends the file",
       "A\nB\x1a"
       "C\n",
       {"A", "B"},
       true},
      {"a long line keeps 255 bytes",
       std::string(300, 'x') + "\nE",
       {std::string(255, 'x'), "E"},
       true},
  };
  Files files;
  for (const DataCase& c : cases) {
    files.put("in", c.bytes);
    LineReader file(files.run());
    file.assign(files.path("in"), LineEnds::DataFile);
    ASSERT_EQ(ErrorNumber::None, file.openForReading().number) << c.what;
    EXPECT_EQ(c.lines, readAllLines(file)) << c.what;
    // Checked only after the last line, since the flag is set by reading a line that a lone LF
    // ends, not by opening the file.
    EXPECT_EQ(c.loneLineFeed, file.metLoneLineFeed()) << c.what;
    file.close();

    LineReader screen(files.run());  // the same bytes as a screen: only CR ends a line
    screen.assign(files.path("in"));
    ASSERT_EQ(ErrorNumber::None, screen.openForReading().number) << c.what;
    // The lines themselves do not matter here; the file has to be read through so that the flag
    // had every chance to be set.
    readAllLines(screen);
    EXPECT_FALSE(screen.metLoneLineFeed()) << c.what;
    screen.close();
  }
}

TEST(LineFile, ADataFileEndsLinesAtALoneLf) {
  aDataFileEndsLinesAtALoneLf<DiskFiles>();
}
TEST(LineFileOnMemoryHost, ADataFileEndsLinesAtALoneLf) {
  aDataFileEndsLinesAtALoneLf<MemoryFiles>();
}

template <class Files>
void aDataFileReadsANumberOverLfLines() {
  // The number is looked for across the two empty lines and the two spaces. The read stops right
  // behind "7", so `skipLine` still has " rest" and its LF to drop before "next" can be read.
  Files files;
  files.put("in", "\n\n  7 rest\nnext\n");
  LineReader file(files.run());
  file.assign(files.path("in"), LineEnds::DataFile);
  ASSERT_EQ(ErrorNumber::None, file.openForReading().number);
  EXPECT_EQ(7, file.readInteger());
  file.skipLine();
  EXPECT_EQ("next", file.readLine());
  file.close();

  // A malformed number names its line, counted by the same line ends.
  files.put("in", "A\nB\r\n\nx1\n");
  file.assign(files.path("in"), LineEnds::DataFile);
  ASSERT_EQ(ErrorNumber::None, file.openForReading().number);
  file.readLine();
  file.readLine();
  std::optional<FatalStop> stop = test::fatalStopOf([&] { file.readInteger(); });
  ASSERT_TRUE(stop.has_value());
  EXPECT_NE(std::string::npos, stop->explanation.find("line 4: \"x1\"")) << stop->explanation;
}

TEST(LineFile, ADataFileReadsANumberOverLfLines) {
  aDataFileReadsANumberOverLfLines<DiskFiles>();
}
TEST(LineFileOnMemoryHost, ADataFileReadsANumberOverLfLines) {
  aDataFileReadsANumberOverLfLines<MemoryFiles>();
}

// Matters to loops such as `readAllLines`, which ask for the end before each line: if `atEnd` took
// a byte, the lines would come out damaged.
template <class Files>
void atEndConsumesNothing() {
  Files files;
  files.put("in", "A\r\n\r\n");
  LineReader file(files.run());
  file.assign(files.path("in"));
  ASSERT_EQ(ErrorNumber::None, file.openForReading().number);
  EXPECT_FALSE(file.atEnd());
  // Asked twice in a row, since only the second answer and the read after it can show that the
  // first call took nothing.
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ("A", file.readLine());
  EXPECT_FALSE(file.atEnd());  // the empty line is still to be read
  EXPECT_EQ("", file.readLine());
  EXPECT_TRUE(file.atEnd());
  file.close();
}

TEST(LineFile, AtEndConsumesNothing) {
  atEndConsumesNothing<DiskFiles>();
}
TEST(LineFileOnMemoryHost, AtEndConsumesNothing) {
  atEndConsumesNothing<MemoryFiles>();
}

// For a malformed number `restOfFile` is not looked at, because the loop goes on to the next case
// once the error has been checked.
struct IntegerCase {
  std::string bytes;
  std::optional<std::int32_t> value;  // nothing: malformed, error 106
  std::string restOfFile;             // what readLine gives after the number and skipLine
};

template <class Files>
void readsIntegersAcrossLines() {
  // "$1F" is hexadecimal, 1 * 16 + 15 = 31. Control bytes such as 1 and 2 separate like blanks.
  // The long row of zeros ends in 9, but the token keeps only its first 32 bytes, all zeros, so
  // the value is 0 and the 9 is dropped with the rest of the line. "99999999999" is made of digits
  // only, yet is malformed because it does not fit in 32 bits.
  const IntegerCase cases[] = {
      {"  \r\n\r\n12 x\r\nnext\r\n", 12, "next"},
      {" 42 \r\n", 42, ""},
      {"-7\r\nA", -7, "A"},
      {"$1F\r\n", 31, ""},
      {"\t\x01\x02 5\r\n", 5, ""},
      {"\r\n\x1a"
       "7\r\n",
       0, ""},
      {"", 0, ""},
      {"0000000000000000000000000000000000000009\r\nB", 0, "B"},  // the token is 32 bytes
      {"3x\r\n", std::nullopt, ""},
      {"abc\r\n", std::nullopt, ""},
      {"-\r\n", std::nullopt, ""},
      {"C:\\ART\\X.ANS\r\n", std::nullopt, ""},
      {"99999999999\r\n", std::nullopt, ""},
  };
  Files files;
  for (const IntegerCase& c : cases) {
    files.put("in", c.bytes);
    LineReader file(files.run());
    file.assign(files.path("in"));
    ASSERT_EQ(ErrorNumber::None, file.openForReading().number);
    std::int32_t value = 0;
    std::optional<ErrorNumber> stop = stopNumberOf([&] { value = file.readInteger(); });
    // readNumber reads the same number and tells a malformed one instead of stopping.
    LineReader again(files.run());
    // A second reader on the same file starts from the same first byte, so the two ways of reading
    // a number can be compared, along with where each leaves the file.
    again.assign(files.path("in"));
    ASSERT_EQ(ErrorNumber::None, again.openForReading().number);
    NumberRead number = again.readNumber();
    if (!c.value) {
      EXPECT_EQ(ErrorNumber::MalformedNumber, stop) << c.bytes;
      // `found` tells a malformed token from the end of the file; both come without a value, but
      // at the end `found` is false.
      EXPECT_TRUE(number.found && !number.value) << c.bytes;
      continue;
    }
    ASSERT_FALSE(stop) << c.bytes;
    EXPECT_EQ(*c.value, value) << c.bytes;
    // No case expects -1, so a token found without a value fails here instead of passing as a
    // number. When nothing was found the number counts as 0, as `readInteger` gives it.
    EXPECT_EQ(*c.value, number.found ? number.value.value_or(-1) : 0) << c.bytes;
    file.skipLine();
    again.skipLine();
    EXPECT_EQ(c.restOfFile, file.readLine()) << c.bytes;
    EXPECT_EQ(c.restOfFile, again.readLine()) << c.bytes;
  }
}

TEST(LineFile, ReadsIntegersAcrossLines) {
  readsIntegersAcrossLines<DiskFiles>();
}
TEST(LineFileOnMemoryHost, ReadsIntegersAcrossLines) {
  readsIntegersAcrossLines<MemoryFiles>();
}

// What a report of the number's line needs: the line it stands on, the separators before it on
// that line, and its token.
TEST(LineFile, ANumberReadTellsItsLine) {
  TempDir dir;
  writeFile(dir / "in", "a\r\n \t\r\n\n  -12x rest\r\n");
  LineReader file(test::hostsRun());
  file.assign(dir / "in", LineEnds::DataFile);
  ASSERT_EQ(ErrorNumber::None, file.openForReading().number);
  EXPECT_EQ(1u, file.lineNumber());
  file.readLine();
  NumberRead number = file.readNumber();
  EXPECT_TRUE(number.found);
  EXPECT_EQ(4u, number.lineNumber);
  EXPECT_EQ("  ", number.lead);
  // The token is the whole word, with the "x" that spoils it, so that a report can quote it as it
  // stands in the file.
  EXPECT_EQ("-12x", number.token);
  EXPECT_FALSE(number.value);
  // Even after a malformed token the reader stands just behind it, so the rest of that line can
  // still be read.
  EXPECT_EQ(" rest", file.readLine());
  EXPECT_EQ(5u, file.lineNumber());
}

// `writeInteger` adds neither a blank nor a line end, so the blank between the numbers is written
// by hand and `writeLine` with an empty text ends the line begun by -1. INT32_MIN is included
// because its positive counterpart, 2147483648, does not fit in 32 bits.
template <class Files>
void writesNumbersAndLines() {
  Files files;
  LineWriter file(files.run());
  file.assign(files.path("out"));
  file.create();
  file.writeInteger(-1);
  file.writeLine("");
  file.writeInteger(0);
  file.write(" ");
  file.writeInteger(INT32_MIN);
  file.writeLine("|end");
  file.writeLine("");
  file.close();
  EXPECT_EQ("-1\r\n0 -2147483648|end\r\n\r\n", files.bytes("out"));
}

TEST(LineFile, WritesNumbersAndLines) {
  writesNumbersAndLines<DiskFiles>();
}
TEST(LineFileOnMemoryHost, WritesNumbersAndLines) {
  writesNumbersAndLines<MemoryFiles>();
}

// Nothing of an append reaches the list before its commit; the commit writes it whole after
// the old content (cut at a mark among its last 128 bytes), and later writes wait for the next.
template <class Files>
void anAppendReachesTheListOnlyAtItsCommit(Files& files) {
  files.put("list", "old\r\n\x1a");
  ListAppender file(files.run());
  file.assign(files.path("list"));
  ASSERT_EQ(ErrorNumber::None, file.openForAppending().number);
  EXPECT_EQ("old\r\n\x1a", files.bytes("list"));  // the mark stays until the commit
  // More text than the old content and the 128 bytes searched for a mark, and still nothing of it
  // may show in the list before the commit.
  file.write(std::string(300, 'a'));
  EXPECT_EQ("old\r\n\x1a", files.bytes("list"));
  file.keepWritten();
  EXPECT_EQ("old\r\n" + std::string(300, 'a'), files.bytes("list"));
  file.writeLine("b");
  // The commit before this does not make later writes go straight through; "b" waits until `close`
  // commits it.
  EXPECT_EQ("old\r\n" + std::string(300, 'a'), files.bytes("list"));
  file.close();
  EXPECT_EQ("old\r\n" + std::string(300, 'a') + "b\r\n", files.bytes("list"));
}

TEST(LineFile, AnAppendReachesTheListOnlyAtItsCommit) {
  // The files are made here and handed to the template, because the names left afterwards differ:
  // a commit on the disk leaves a lock file, the in-memory host shows the list alone.
  DiskFiles files;
  anAppendReachesTheListOnlyAtItsCommit(files);
  EXPECT_EQ(".wall-lock,list", files.names());  // the lock of the list stays beside it
}
TEST(LineFileOnMemoryHost, AnAppendReachesTheListOnlyAtItsCommit) {
  MemoryFiles files;
  anAppendReachesTheListOnlyAtItsCommit(files);
  EXPECT_EQ("list", files.names());
}

// `kept` is compared with "new" and CR LF added, so it must hold exactly the bytes that survive in
// front of the append.
struct AppendCase {
  const char* what;
  std::string before;
  std::string kept;  // what of `before` comes in front of the appended text
};

template <class Files>
void openForAppendingCutsAMarkNearTheEnd() {
  // 202 bytes with the mark at offset 1. The last 128 bytes begin at offset 74, so the search does
  // not reach the mark and it stays as content.
  const std::string far = "A\x1a" + std::string(200, 'z');
  // In the second case the content is 11 bytes long and lies wholly within the 128. The cut is
  // made at the first mark, at offset 5, so "xx", the second mark and "yy" go with it.
  const AppendCase cases[] = {
      {"a mark as the last byte", "one\r\ntwo\r\n\x1a", "one\r\ntwo\r\n"},
      {"the first mark of the last 128 bytes", "one\r\n\x1axx\x1ayy", "one\r\n"},
      {"no mark", "one\r\n", "one\r\n"},
      {"a mark further than 128 bytes from the end stays", far, far},
      {"an empty file", "", ""},
  };
  Files files;
  for (const AppendCase& c : cases) {
    files.put("list", c.before);
    ListAppender file(files.run());
    file.assign(files.path("list"));
    ASSERT_EQ(ErrorNumber::None, file.openForAppending().number) << c.what;
    // Opening only finds where the new text will go. Were the mark cut here, a stop before the
    // commit would leave a changed list.
    EXPECT_EQ(c.before, files.bytes("list")) << c.what;
    file.writeLine("new");
    file.close();
    EXPECT_EQ(c.kept + "new\r\n", files.bytes("list")) << c.what;
  }
}

TEST(LineFile, OpenForAppendingCutsAMarkNearTheEnd) {
  openForAppendingCutsAMarkNearTheEnd<DiskFiles>();
}
TEST(LineFileOnMemoryHost, OpenForAppendingCutsAMarkNearTheEnd) {
  openForAppendingCutsAMarkNearTheEnd<MemoryFiles>();
}

// A missing file and a missing directory on the way to it must give different numbers. Both
// classes have to agree on each case and stay closed. The names at the end also show that a
// refused append leaves no lock file behind.
template <class Files>
void openFailuresAreReturned() {
  Files files;
  files.directory("sub");
  struct OpenCase {
    std::string name;
    ErrorNumber number;
  } cases[] = {
      {files.path("missing"), ErrorNumber::FileNotFound},
      {files.path("nodir/file"), ErrorNumber::PathNotFound},
      {files.path("sub"), ErrorNumber::AccessDenied},
      {"", ErrorNumber::FileNotFound},
  };
  for (const OpenCase& c : cases) {
    LineReader file(files.run());
    file.assign(c.name);
    EXPECT_EQ(c.number, file.openForReading().number) << c.name;
    EXPECT_FALSE(file.isOpen());
    ListAppender list(files.run());
    list.assign(c.name);
    EXPECT_EQ(c.number, list.openForAppending().number) << c.name;
    EXPECT_FALSE(list.isOpen());
  }
  EXPECT_EQ("sub", files.names());  // nothing was created
}

TEST(LineFile, OpenFailuresAreReturned) {
  openFailuresAreReturned<DiskFiles>();
}
TEST(LineFileOnMemoryHost, OpenFailuresAreReturned) {
  openFailuresAreReturned<MemoryFiles>();
}

// Runs in a child process without root's rights, since root may write to a file whatever its
// permissions say and the "locked" case would then open. The child makes no test assertions: it
// prints each mismatch and returns their count, and the parent expects zero and shows what was
// printed.
TEST(LineFile, ARefusedOpenSaysWhyInWords) {
  TempDir dir;
  writeFile(dir / "locked", "x\r\n");
  // Only the owner may read it and nobody may write, so opening it for appending must be refused.
  std::filesystem::permissions(dir / "locked", std::filesystem::perms(0400));
  std::filesystem::create_directory(dir / "folder");
  test::ChildResult result = test::runInChild(
      [] {
        struct Case {
          const char* name;
          bool append;
          int number;
          const char* words;
          ErrorNumber expected() const { return ErrorNumber{number}; }
        };
        // The words name the file as it was resolved: "FOLDER" is reported as "folder", the entry
        // that exists, while a name with nothing to match is repeated as given.
        const Case cases[] = {
            {"art/MISSING.ANS", false, 3, "cannot open art/MISSING.ANS: No such file or directory"},
            {"missing.ans", false, 2, "cannot open missing.ans: No such file or directory"},
            {"FOLDER", false, 5, "cannot open folder: Is a directory"},
            {"locked", true, 5, "cannot open locked: Permission denied"},
            {"", false, 2, "cannot open a file of no name"},
        };
        int wrong = 0;
        for (const Case& c : cases) {
          LineReader reader(test::hostsRun());
          ListAppender appender(test::hostsRun());
          reader.assign(c.name);
          appender.assign(c.name);
          // Both objects are given the name, but only the one the case asks for is opened, so one
          // access cannot disturb the other.
          const Failure failure = c.append ? appender.openForAppending() : reader.openForReading();
          const std::string words = failure.words();
          if (failure.number != c.expected() || words != c.words) {
            std::fprintf(stderr, "%s: %d \"%s\"\n", c.name, numberOf(failure.number),
                         words.c_str());
            ++wrong;
          }
        }
        return wrong;
      },
      dir.path().string(), test::dropToNobody);
  EXPECT_EQ(0, result.exitStatus) << result.errors;
}

// Unlike the opens for reading and appending, `create` returns nothing, so its failure can only
// arrive as a stop. The same writer is then given another name and tried again, which needs the
// failed create to have left it usable.
template <class Files>
void createFailuresAreFatal() {
  Files files;
  files.directory("sub");
  LineWriter file(files.run());
  file.assign(files.path("nodir/screen.ans"));
  EXPECT_EQ(ErrorNumber::PathNotFound, stopNumberOf([&] { file.create(); }));
  file.assign(files.path("sub"));
  EXPECT_EQ(ErrorNumber::AccessDenied, stopNumberOf([&] { file.create(); }));
}

TEST(LineFile, CreateFailuresAreFatal) {
  createFailuresAreFatal<DiskFiles>();
}
TEST(LineFileOnMemoryHost, CreateFailuresAreFatal) {
  createFailuresAreFatal<MemoryFiles>();
}

// What is left of the wrong call orders once reading, replacing and appending are classes of
// their own: a file used while it is not open, before its open or after its close.
template <class Files>
void operationsOnAFileNotOpenAreFatal() {
  // The number tells what was tried on the closed file: a read gives one, a write another, and a
  // close a third. The same numbers are expected before the first open and after a close.
  Files files;
  files.put("in", "x\r\n");
  // Never given a name either; that the file is not open is reported whether or not it has one.
  LineReader closed(files.run());
  EXPECT_EQ(ErrorNumber::FileNotOpenForInput, stopNumberOf([&] { closed.readLine(); }));
  EXPECT_EQ(ErrorNumber::FileNotOpenForInput, stopNumberOf([&] { closed.atEnd(); }));
  EXPECT_EQ(ErrorNumber::FileNotOpenForInput, stopNumberOf([&] { closed.skipLine(); }));
  EXPECT_EQ(ErrorNumber::FileNotOpenForInput, stopNumberOf([&] { closed.readInteger(); }));
  EXPECT_EQ(ErrorNumber::FileNotOpen, stopNumberOf([&] { closed.close(); }));

  LineReader reading(files.run());
  reading.assign(files.path("in"));
  ASSERT_EQ(ErrorNumber::None, reading.openForReading().number);
  reading.close();
  EXPECT_EQ(ErrorNumber::FileNotOpenForInput, stopNumberOf([&] { reading.readLine(); }));
  EXPECT_EQ(ErrorNumber::FileNotOpen, stopNumberOf([&] { reading.close(); }));

  LineWriter writer(files.run());
  writer.assign(files.path("out"));
  // Naming the file is not enough: until `create` the writer takes nothing.
  EXPECT_EQ(ErrorNumber::FileNotOpenForOutput, stopNumberOf([&] { writer.writeLine("x"); }));
  EXPECT_EQ(ErrorNumber::FileNotOpenForOutput, stopNumberOf([&] { writer.writeInteger(1); }));
  EXPECT_EQ(ErrorNumber::FileNotOpen, stopNumberOf([&] { writer.close(); }));
  writer.create();
  writer.close();
  EXPECT_EQ(ErrorNumber::FileNotOpenForOutput, stopNumberOf([&] { writer.write("x"); }));
  // A copy to a writer not open stops before a byte is read.
  ASSERT_EQ(ErrorNumber::None, reading.openForReading().number);
  EXPECT_EQ(ErrorNumber::FileNotOpenForOutput, stopNumberOf([&] { reading.copyLinesTo(writer); }));
  // The first line is still there, so the failed copy took nothing from the source. Had it read
  // first, those bytes would be lost to the caller.
  EXPECT_EQ("x", reading.readLine());

  ListAppender list(files.run());
  list.assign(files.path("in"));
  EXPECT_EQ(ErrorNumber::FileNotOpenForOutput, stopNumberOf([&] { list.writeLine("x"); }));
  EXPECT_EQ(ErrorNumber::FileNotOpen, stopNumberOf([&] { list.close(); }));
  EXPECT_EQ("x\r\n", files.bytes("in"));
}

TEST(LineFile, OperationsOnAFileNotOpenAreFatal) {
  operationsOnAFileNotOpenAreFatal<DiskFiles>();
}
TEST(LineFileOnMemoryHost, OperationsOnAFileNotOpenAreFatal) {
  operationsOnAFileNotOpenAreFatal<MemoryFiles>();
}

// Opening again is a full `close` followed by an open, so for a writer or appender it finishes the
// earlier work rather than dropping it. The name given by `assign` is kept, so it need not be
// given again.
template <class Files>
void anOpenOfAnOpenFileClosesItFirst() {
  Files files;
  LineWriter writer(files.run());
  writer.assign(files.path("out"));
  writer.create();
  writer.writeLine("written");
  // The first version is written out and renamed into place before the second is begun.
  writer.create();
  // The second version is already begun at this point, yet the file shows the first one whole, as
  // the new one stays out of sight until its own `close`.
  EXPECT_EQ("written\r\n", files.bytes("out"));
  writer.writeLine("again");
  writer.close();
  EXPECT_FALSE(writer.isOpen());
  EXPECT_EQ("again\r\n", files.bytes("out"));

  LineReader reader(files.run());
  reader.assign(files.path("out"));
  ASSERT_EQ(ErrorNumber::None, reader.openForReading().number);
  EXPECT_EQ("again", reader.readLine());
  // Opened again, it reads from the start.
  ASSERT_EQ(ErrorNumber::None, reader.openForReading().number);
  EXPECT_EQ("again", reader.readLine());
  reader.close();
  EXPECT_FALSE(reader.isOpen());

  files.put("list", "a\r\n");
  ListAppender list(files.run());
  list.assign(files.path("list"));
  ASSERT_EQ(ErrorNumber::None, list.openForAppending().number);
  list.writeLine("b");
  // What waits is committed before the list is opened again.
  ASSERT_EQ(ErrorNumber::None, list.openForAppending().number);
  EXPECT_EQ("a\r\nb\r\n", files.bytes("list"));
  list.close();
}

TEST(LineFile, AnOpenOfAnOpenFileClosesItFirst) {
  anOpenOfAnOpenFileClosesItFirst<DiskFiles>();
}
TEST(LineFileOnMemoryHost, AnOpenOfAnOpenFileClosesItFirst) {
  anOpenOfAnOpenFileClosesItFirst<MemoryFiles>();
}

// The inner block stands for the unwinding: leaving it destroys both objects while they are open,
// and the checks must come after it.
template <class Files>
void aStopLeavesFilesAsTheyWere() {
  Files files;
  files.put("screen.ans", "old\r\n");
  files.put("list", "set\r\n\x1a\x1a");
  {
    LineWriter screen(files.run());
    screen.assign(files.path("screen.ans"));
    screen.create();
    // Far more than the old content, so that if any of it reached the file itself the comparison
    // below would show it.
    screen.writeLine(std::string(200000, 'x'));
    ListAppender list(files.run());
    list.assign(files.path("list"));
    ASSERT_EQ(ErrorNumber::None, list.openForAppending().number);
    list.writeLine(std::string(1000, 'y'));
    EXPECT_EQ("set\r\n\x1a\x1a", files.bytes("list"));
    // Both are destroyed without close, as when a stop unwinds the program.
  }
  EXPECT_EQ("old\r\n", files.bytes("screen.ans"));
  EXPECT_EQ("set\r\n\x1a\x1a", files.bytes("list"));
  // No half-written new file is left under another name, and on the disk no lock file either, as
  // nothing was committed.
  EXPECT_EQ("list,screen.ans", files.names());
}

TEST(LineFile, AStopLeavesFilesAsTheyWere) {
  aStopLeavesFilesAsTheyWere<DiskFiles>();
}
TEST(LineFileOnMemoryHost, AStopLeavesFilesAsTheyWere) {
  aStopLeavesFilesAsTheyWere<MemoryFiles>();
}

// The counterpart of the stop that leaves files as they were: after `keepWritten` nothing waits,
// so destroying the open appender has nothing to drop and the set stays in the list.
template <class Files>
void keptAppendSurvivesAStop() {
  Files files;
  files.put("list", "a\r\n");
  {
    ListAppender list(files.run());
    list.assign(files.path("list"));
    ASSERT_EQ(ErrorNumber::None, list.openForAppending().number);
    list.writeLine("whole set");
    list.keepWritten();
  }
  EXPECT_EQ("a\r\nwhole set\r\n", files.bytes("list"));
}

TEST(LineFile, KeptAppendSurvivesAStop) {
  keptAppendSurvivesAStop<DiskFiles>();
}
TEST(LineFileOnMemoryHost, KeptAppendSurvivesAStop) {
  keptAppendSurvivesAStop<MemoryFiles>();
}

// Two writers are destroyed open and differ only in `keepWritten`. The kept one is put in place by
// its destruction, the other leaves the old content. `keepWritten` must follow the last write of a
// whole set, since from then on a stop keeps what is there.
template <class Files>
void aKeptCreatedFileIsPutInPlaceByAStop() {
  Files files;
  files.put("old", "old\r\n");
  {
    LineWriter kept(files.run()), dropped(files.run());
    kept.assign(files.path("new"));
    kept.create();
    kept.writeLine("whole set");
    kept.keepWritten();
    dropped.assign(files.path("old"));
    dropped.create();
    dropped.writeLine("unfinished");
  }
  EXPECT_EQ("whole set\r\n", files.bytes("new"));
  EXPECT_EQ("old\r\n", files.bytes("old"));
  EXPECT_EQ("new,old", files.names());
}

TEST(LineFile, AKeptCreatedFileIsPutInPlaceByAStop) {
  aKeptCreatedFileIsPutInPlaceByAStop<DiskFiles>();
}
TEST(LineFileOnMemoryHost, AKeptCreatedFileIsPutInPlaceByAStop) {
  aKeptCreatedFileIsPutInPlaceByAStop<MemoryFiles>();
}

// `copied` leaves out the line put in front by the shifts; that line already ends with CR LF and
// must come through unchanged.
struct CopyCase {
  const char* what;
  std::string bytes;
  std::string copied;
};

// Each case is copied alone and again behind a first line that puts its bytes across the edge
// of the 64 KB read buffer (a CR as the buffer's last byte, its LF as the next one's first).
template <class Files>
void copiesLinesWhole() {
  using namespace std::string_literals;
  // Longer than the 64 KB buffer, so one line needs more than one fill, and its pieces must be
  // joined without a line end between them.
  const std::string longLine(100000, 'L');
  // Every line ends with CR LF in the copy, but a lone LF is content: in "a\nb\r\nc\n" the last
  // line is "c\n" without an end, so it comes out as "c\n\r\n". "\r\n\r\r\n" holds three ends, CR
  // LF, CR and CR LF, and gives three empty lines. For "A\r" before the mark, the byte after the
  // CR has to be looked at to find an LF, and meeting the mark there must not add another line.
  const CopyCase cases[] = {
      {"CR LF lines stay as they are", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"a lone CR gains its LF", "A\rB\r\n", "A\r\nB\r\n"},
      {"a lone CR at the end", "A\r", "A\r\n"},
      {"a last line without an end", "A\r\nB", "A\r\nB\r\n"},
      {"a lone LF stays inside its line", "a\nb\r\nc\n", "a\nb\r\nc\n\r\n"},
      {"an LF before a CR LF", "a\n\r\n", "a\n\r\n"},
      {"empty lines", "\r\n\r\r\n", "\r\n\r\n\r\n"},
      {"the mark ends the copy",
       "A\r\nB\x1a"
       "after\r\n"s,
       "A\r\nB\r\n"},
      {"a CR before the mark",
       "A\r\x1a"
       "after"s,
       "A\r\n"},
      {"a CR LF before the mark", "A\r\n\x1a"s, "A\r\n"},
      {"the mark first",
       "\x1a"
       "after\r\n"s,
       ""},
      {"nothing", "", ""},
      {"a line longer than the buffer",
       longLine + "\nlf\r\x1a"
                  "after",
       longLine + "\nlf\r\n"},
      {"CR CR LF", "a\r\r\nb", "a\r\n\r\nb\r\n"},
  };
  // The first line has 65536 - 5 + shift bytes, so at shift 3 the case begins at offset 65534. For
  // "a\r\nb\r\n" that puts "a" at 65534, the CR at 65535 as the buffer's last byte and the LF at
  // 65536 in the next fill; the pair must still count as one line end.
  for (std::size_t shift = 0; shift <= 4; ++shift) {
    // Shift 0: the case alone; then a first line ending 4, 3, 2 or 1 bytes before the edge.
    const std::string first =
        shift == 0 ? "" : std::string(64 * 1024 - 2 - (5 - shift), 'P') + "\r\n";
    for (const CopyCase& c : cases) {
      Files files;
      files.put("src", first + c.bytes);
      LineReader source(files.run());
      LineWriter copy(files.run());
      source.assign(files.path("src"));
      ASSERT_EQ(ErrorNumber::None, source.openForReading().number);
      copy.assign(files.path("dst"));
      copy.create();
      source.copyLinesTo(copy);
      // True also where bytes follow the mark: the copy stops in front of it and does not step
      // over it.
      EXPECT_TRUE(source.atEnd()) << c.what;
      source.close();
      copy.close();
      EXPECT_EQ(first + c.copied, files.bytes("dst")) << c.what << ", shift " << shift;
    }
  }
}

TEST(LineFile, CopiesLinesWhole) {
  copiesLinesWhole<DiskFiles>();
}
TEST(LineFileOnMemoryHost, CopiesLinesWhole) {
  copiesLinesWhole<MemoryFiles>();
}

// A failure the host reports at any step reaches the program with its number, as the open's
// result or as the fatal stop, and the file stays as it was: old content, no other name.
TEST(LineFileOnMemoryHost, AFailureAtAnyStepCarriesItsNumberAndLeavesTheFileAsItWas) {
  // Chooses which class the case drives, and so whether the failure may come back from the open or
  // must be a stop.
  enum class Use { Read, Replace, Append };
  // The `Open` and `CheckAppend` failures are returned by the opens; the others arrive as stops,
  // at the first read or somewhere between `create` and `close`. Two numbers for the same step
  // show that the number is passed on, not chosen by the step.
  const struct {
    Use use;
    test::HostStep step;
    ErrorNumber number;
  } cases[] = {
      {Use::Read, test::HostStep::Open, ErrorNumber::DriveNotReady},
      {Use::Read, test::HostStep::Read, ErrorNumber::ReadFault},
      {Use::Replace, test::HostStep::Create, ErrorNumber::AccessDenied},
      {Use::Replace, test::HostStep::Create, ErrorNumber::DiskWriteProtected},
      {Use::Replace, test::HostStep::Write, ErrorNumber::DiskWriteError},
      {Use::Replace, test::HostStep::Write, ErrorNumber::WriteFault},
      {Use::Replace, test::HostStep::Sync, ErrorNumber::DiskWriteError},
      {Use::Replace, test::HostStep::PutInPlace, ErrorNumber::AccessDenied},
      {Use::Replace, test::HostStep::PutInPlace, ErrorNumber::PathNotFound},
      {Use::Append, test::HostStep::CheckAppend, ErrorNumber::DiskWriteProtected},
      {Use::Append, test::HostStep::CommitAppend, ErrorNumber::DiskWriteError},
  };
  // Each case has its own host, so an injected failure cannot carry over into the next one.
  for (const auto& c : cases) {
    MemoryFiles files;
    files.put("target", "old\r\n");
    files.host().fail("target", c.step, c.number);
    // Stays empty if nothing fails, so a failure that was swallowed shows up as a mismatch at the
    // end.
    std::optional<ErrorNumber> number;
    switch (c.use) {
      case Use::Read: {
        LineReader file(files.run());
        file.assign("target");
        if (Failure opened = file.openForReading()) {
          number = opened.number;
          EXPECT_EQ("cannot open target: injected failure", opened.words());
        } else {
          // The open succeeded, so the read fault has to surface here: opening fills no buffer,
          // and the first `readLine` is what asks the host for bytes.
          number = stopNumberOf([&] { file.readLine(); });
        }
        break;
      }
      case Use::Replace: {
        LineWriter file(files.run());
        file.assign("target");
        // The whole sequence is in one call because the stop may come from any of the three steps,
        // and the case only fixes its number, not the call that raises it.
        number = stopNumberOf([&] {
          file.create();
          file.writeLine("new");
          file.close();
        });
        break;
      }
      case Use::Append: {
        ListAppender file(files.run());
        file.assign("target");
        if (Failure opened = file.openForAppending()) {
          number = opened.number;
        } else {
          // Writing only gathers text in memory; the commit inside `close` is where the host's
          // failure appears.
          number = stopNumberOf([&] {
            file.writeLine("new");
            file.close();
          });
        }
        break;
      }
    }
    EXPECT_EQ(c.number, number) << numberOf(c.number);
    // By now the reader, writer or appender is destroyed, so this also covers what its destruction
    // does after a failure: nothing of "new" may reach the file, and the names below show nothing
    // left beside it.
    EXPECT_EQ("old\r\n", files.bytes("target")) << numberOf(c.number);
    EXPECT_EQ("target", files.names()) << numberOf(c.number);
  }
}

}  // namespace
}  // namespace wall
