#include "host/commit_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "child_process.h"
#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "data/line_file.h"
#include "host/linux/new_version.h"
#include "host_fixture.h"
#include "host_run.h"
#include "memory_host.h"
#include "outcome.h"
#include "temp_dir.h"

namespace wall {
namespace {

using test::HostStep;
using test::listDirectory;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Writes `bytes` as a new version of `path` and closes it into `batch`.
void writeInto(CommitBatch& batch, const std::string& path, const std::string& bytes,
               const Run& run = test::hostsRun()) {
  LineWriter file(run);
  file.assign(path);
  file.create();
  file.write(bytes);
  file.closeInto(batch);
}

TEST(CommitBatch, NothingShowsUntilTheCommitThenEveryFileInTheOrderClosed) {
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  writeFile(d + "old", "old\r\n");
  CommitBatch batch(test::hostsFiles());
  writeInto(batch, d + "old", "first\r\n");
  writeInto(batch, d + "new", "new\r\n");
  writeInto(batch, d + "old", "second\r\n");
  // Waiting files are unnamed: the directory shows the old file alone, whole.
  EXPECT_EQ("old", listDirectory(d));
  EXPECT_EQ("old\r\n", readFile(d + "old"));
  EXPECT_FALSE(batch.empty());
  batch.commit();
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ("new,old", listDirectory(d));
  EXPECT_EQ("second\r\n", readFile(d + "old"));
  EXPECT_EQ("new\r\n", readFile(d + "new"));
}

TEST(CommitBatch, AFullBatchAndTheEndOfItsScopeCommit) {
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  {
    CommitBatch batch(test::hostsFiles(), 2);
    EXPECT_EQ(2u, batch.capacity());
    writeInto(batch, d + "a", "a\r\n");
    EXPECT_EQ("", listDirectory(d));
    writeInto(batch, d + "b", "b\r\n");
    EXPECT_EQ("a,b", listDirectory(d));  // the second close filled the batch
    writeInto(batch, d + "c", "c\r\n");
    EXPECT_EQ("a,b", listDirectory(d));
  }
  EXPECT_EQ("a,b,c", listDirectory(d));
  EXPECT_EQ("c\r\n", readFile(d + "c"));
}

TEST(CommitBatch, TellsWhatItsWaitingFilesReplace) {
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  writeFile(d + "Screen.ANS", "old\r\n");
  writeFile(d + "other", "other\r\n");
  auto identityOf = [](const std::string& path) {
    LineReader file(test::hostsRun());
    file.assign(path);
    EXPECT_EQ(ErrorNumber::None, file.openForReading().number);
    return file.identity();
  };
  const FileIdentity old = identityOf(d + "Screen.ANS");
  const FileIdentity other = identityOf(d + "other");
  CommitBatch batch(test::hostsFiles());
  EXPECT_FALSE(batch.replaces(old));
  writeInto(batch, d + "Screen.ANS", "new\r\n");
  EXPECT_TRUE(batch.replaces(old));
  EXPECT_FALSE(batch.replaces(other));
  EXPECT_FALSE(batch.replaces(FileIdentity{}));
  EXPECT_TRUE(batch.holdsNameLike("screen.ans"));
  EXPECT_TRUE(batch.holdsNameLike("SCREEN.ANS"));
  EXPECT_FALSE(batch.holdsNameLike("screen.an"));
  EXPECT_FALSE(batch.holdsNameLike("other"));
}

TEST(CommitBatch, AFailingCommitKeepsTheFilesBeforeItAndDropsTheRest) {
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  writeFile(d + "c", "old c\r\n");
  CommitBatch batch(test::hostsFiles());
  writeInto(batch, d + "a", "a\r\n");
  writeInto(batch, d + "b", "b\r\n");
  writeInto(batch, d + "c", "new c\r\n");
  // A directory now stands where b goes: its rename fails.
  ASSERT_EQ(0, ::mkdir((d + "b").c_str(), 0755));
  writeFile(d + "b/inside", "keeps b from being replaced");
  std::optional<FatalStop> stop = test::fatalStopOf([&] { batch.commit(); });
  ASSERT_TRUE(stop) << "the commit did not stop";
  EXPECT_EQ(ErrorNumber::AccessDenied, stop->errorNumber);
  EXPECT_NE(std::string::npos, stop->explanation.find("cannot put in place " + d + "b"))
      << stop->explanation;
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ("a,b,c", listDirectory(d));  // no temporary file either
  EXPECT_EQ("a\r\n", readFile(d + "a"));
  EXPECT_EQ("old c\r\n", readFile(d + "c"));
}

// A replaced file is held open across its rename and closed after it: however the batch ends,
// nothing of the old files or the new ones stays open.
TEST(CommitBatch, LeavesNoFileOpenHoweverItEnds) {
  const struct {
    const char* ending;
    std::function<void(const std::string& d)> end;
    const char* b;  ///< what b holds afterwards
  } cases[] = {
      {"committed",
       [](const std::string& d) {
         CommitBatch batch(test::hostsFiles());
         writeInto(batch, d + "a", "new a\r\n");
         writeInto(batch, d + "b", "new b\r\n");
         batch.commit();
       },
       "new b\r\n"},
      {"the end of its scope",
       [](const std::string& d) {
         CommitBatch batch(test::hostsFiles());
         writeInto(batch, d + "a", "new a\r\n");
         writeInto(batch, d + "b", "new b\r\n");
       },
       "new b\r\n"},
      {"full, twice over",
       [](const std::string& d) {
         CommitBatch batch(test::hostsFiles(), 1);
         writeInto(batch, d + "a", "new a\r\n");
         writeInto(batch, d + "b", "new b\r\n");
       },
       "new b\r\n"},
      {"a failing rename",
       [](const std::string& d) {
         CommitBatch batch(test::hostsFiles());
         writeInto(batch, d + "a", "new a\r\n");
         writeInto(batch, d + "b", "new b\r\n");
         // A directory now stands where b was: its rename fails, and b is dropped.
         ::unlink((d + "b").c_str());
         ::mkdir((d + "b").c_str(), 0755);
         writeFile(d + "b/inside", "keeps b from being replaced");
         EXPECT_TRUE(test::fatalStopOf([&] { batch.commit(); }));
       },
       nullptr},
      {"a new version dropped while written",
       [](const std::string& d) {
         CommitBatch batch(test::hostsFiles());
         writeInto(batch, d + "a", "new a\r\n");
         LineWriter b(test::hostsRun());
         b.assign(d + "b");
         b.create();
         b.write("never b\r\n");
       },
       "old b\r\n"},
      {"committed after one flush of the file system",
       [](const std::string& d) {
         CommitBatch batch(test::hostsFiles(), CommitBatch::defaultCapacity,
                           Flush::WholeFileSystem);
         writeInto(batch, d + "a", "new a\r\n");
         writeInto(batch, d + "b", "new b\r\n");
         batch.commit();
       },
       "new b\r\n"},
      {"no batch",
       [](const std::string& d) {
         for (const char* name : {"a", "b"}) {
           LineWriter file(test::hostsRun());
           file.assign(d + name);
           file.create();
           file.write(std::string("new ") + name + "\r\n");
           file.close();
         }
       },
       "new b\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string d = dir.path().string() + "/";
    writeFile(d + "a", "old a\r\n");
    writeFile(d + "b", "old b\r\n");
    const int before = host_fixture::openDescriptors();
    c.end(d);
    EXPECT_EQ(before, host_fixture::openDescriptors()) << c.ending;
    EXPECT_EQ("new a\r\n", readFile(d + "a")) << c.ending;
    if (c.b) {
      EXPECT_EQ(c.b, readFile(d + "b")) << c.ending;
    }
    EXPECT_EQ("a,b", listDirectory(d)) << c.ending;  // no temporary file either
  }
}

// Over the in-memory host, which records what it is asked to make durable and to name, with a
// second file system mounted on "mnt": with Flush::WholeFileSystem each file system the batch is
// on is flushed once, before any name; a file system that cannot be flushed whole has each of
// its files flushed; the names and the directories' syncs follow as with a flush of each file.
TEST(CommitBatch, FlushesEachFileSystemOnceBeforeAnyNameWhenAskedTo) {
  const struct {
    const char* what;
    Flush flush;
    bool mntFlushFails;
    std::vector<std::string> flushes;  ///< the steps before the first name
  } cases[] = {
      {"each file",
       Flush::EachFile,
       false,
       {"sync display/a", "sync mnt/display/b", "sync display/c"}},
      {"each file system",
       Flush::WholeFileSystem,
       false,
       {"sync file system /", "sync file system mnt"}},
      {"a file system that cannot be flushed whole",
       Flush::WholeFileSystem,
       true,
       {"sync file system /", "sync mnt/display/b"}},
  };
  for (const auto& c : cases) {
    test::MemoryHost host;
    const wall::Run run(host);
    host.directory("display");
    host.fileSystemAt("mnt");
    host.directory("mnt/display");
    host.file("display/c", "old c\r\n");
    if (c.mntFlushFails) {
      host.fail("mnt/display/b", HostStep::SyncFileSystem, ErrorNumber::DiskWriteError);
    }
    {
      CommitBatch batch(host, CommitBatch::defaultCapacity, c.flush);
      writeInto(batch, "display/a", "a\r\n", run);
      writeInto(batch, "mnt/display/b", "b\r\n", run);
      writeInto(batch, "display/c", "new c\r\n", run);
      EXPECT_TRUE(host.durableSteps().empty()) << c.what;
      batch.commit();
    }
    std::vector<std::string> expected = c.flushes;
    for (const char* step :
         {"put display/a in place", "put mnt/display/b in place", "put display/c in place",
          "sync directory display", "sync directory mnt/display"}) {
      expected.push_back(step);
    }
    EXPECT_EQ(expected, host.durableSteps()) << c.what;
    EXPECT_EQ("new c\r\n", host.read("display/c")) << c.what;
    EXPECT_EQ("b\r\n", host.read("mnt/display/b")) << c.what;
  }
}

// A file system that cannot be flushed whole leaves each of its files to its own flush, which
// says which one failed: the files before it are put in place, it and the rest are dropped, as
// with a flush of each file.
TEST(CommitBatch, AFileThatFailsItsOwnFlushAfterAFailedWholeFlushIsNeverNamed) {
  test::MemoryHost host;
  const wall::Run run(host);
  host.directory("display");
  host.file("display/c", "old c\r\n");
  for (const char* name : {"display/a", "display/b", "display/c"}) {
    host.fail(name, HostStep::SyncFileSystem, ErrorNumber::DiskWriteError);
  }
  host.fail("display/b", HostStep::Sync, ErrorNumber::DiskWriteError, "Input/output error");
  CommitBatch batch(host, CommitBatch::defaultCapacity, Flush::WholeFileSystem);
  writeInto(batch, "display/a", "a\r\n", run);
  writeInto(batch, "display/b", "b\r\n", run);
  writeInto(batch, "display/c", "new c\r\n", run);
  std::optional<FatalStop> stop = test::fatalStopOf([&] { batch.commit(); });
  ASSERT_TRUE(stop) << "the commit did not stop";
  EXPECT_EQ(ErrorNumber::DiskWriteError, stop->errorNumber);
  EXPECT_NE(std::string::npos, stop->explanation.find("display/b")) << stop->explanation;
  const std::vector<std::string> expected = {"sync display/a", "put display/a in place",
                                             "sync directory display"};
  EXPECT_EQ(expected, host.durableSteps());
  EXPECT_EQ("a\r\n", host.read("display/a"));
  EXPECT_EQ("<missing>", host.read("display/b"));
  EXPECT_EQ("old c\r\n", host.read("display/c"));
}

TEST(CommitBatch, HoldsReplacedFilesOpenOnlyOnLocalDisks) {
  // A network or FUSE file system would keep a renamed-over open file under a hidden name.
  const struct {
    const char* path;
    bool held;
  } cases[] = {{"/proc/self/status", false}, {"/sys/kernel", false}, {"/dev/shm", true}};
  for (const auto& c : cases) {
    int fd = ::open(c.path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // not on this system
    EXPECT_EQ(c.held, replacedFileMayBeHeld(fd)) << c.path;
    ::close(fd);
  }
}

TEST(CommitBatch, HoldsFewerFilesUnderALowOpenFileLimit) {
  const struct {
    rlim_t limit;
    std::size_t capacity;
  } cases[] = {{2048, 256}, {1024, 198}, {600, 113}, {64, 6}, {48, 3}, {38, 1}, {36, 1}, {16, 1}};
  for (const auto& c : cases) {
    test::ChildResult result = test::runInChild(
        [] {
          std::printf("%zu", CommitBatch(test::hostsFiles()).capacity());
          std::fflush(stdout);
          return 0;
        },
        ".",
        [&c] {
          rlimit limit{c.limit, c.limit};
          if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(255);
        });
    EXPECT_EQ(std::to_string(c.capacity), result.output) << c.limit;
  }
}

}  // namespace
}  // namespace wall
