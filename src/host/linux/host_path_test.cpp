#include "host/linux/host_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "data/line_file.h"
#include "host/linux/linux_file_host.h"
#include "host/run.h"
#include "host_run.h"
#include "temp_dir.h"

namespace wall {
namespace {

using test::TempDir;
using test::writeFile;

TEST(HostPath, StoredPathsBecomeHostPaths) {
  const struct {
    const char* stored;
    const char* host;
  } cases[] = {
      {"C:\\BBS\\ART\\X.ANS", "/BBS/ART/X.ANS"},
      {"c:\\bbs\\", "/bbs/"},
      {"ART\\X.ANS", "ART/X.ANS"},
      {"D:X.ANS", "X.ANS"},
      {"\\ROOT.ANS", "/ROOT.ANS"},
      {"plain/unix/path", "plain/unix/path"},
      {"1:\\NOT\\A\\DRIVE", "1:/NOT/A/DRIVE"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.host, hostPathFromStored(c.stored, DriveMap())) << c.stored;
}

// A board's tree: several names of one screen that differ only in case, and a screen whose
// exact name exists beside a lesser one.
struct CaseTree {
  CaseTree() {
    ::mkdir((dir / "Bbs").c_str(), 0755);
    ::mkdir((dir / "Bbs/Art").c_str(), 0755);
    for (const char* name : {"logon1.ans", "Twin.ans", "twin.ANS", "tWin.ans", "exact.ans",
                             "EXACT.ANS", "plain.ans"}) {
      writeFile(dir / ("Bbs/Art/" + std::string(name)), "x");
    }
  }
  std::string root() const { return dir.path().string(); }
  TempDir dir;
};

struct Lookup {
  std::string stored;  // relative to the tree's root
  std::string host;
};

// Each lookup through `run`.
void expectLookups(const Run& run, const CaseTree& tree, const std::vector<Lookup>& lookups) {
  for (const Lookup& c : lookups) {
    EXPECT_EQ(tree.root() + c.host, run.resolve(tree.root() + c.stored)) << c.stored;
  }
}

const std::vector<Lookup> caseTreeLookups = {
    {"\\BBS\\ART\\LOGON1.ANS", "/Bbs/Art/logon1.ans"},
    // Three match: the least in byte order ("Twin" < "tWin" < "twin").
    {"/bbs/art/TWIN.ans", "/Bbs/Art/Twin.ans"},
    {"/Bbs/Art/twin.ANS", "/Bbs/Art/twin.ANS"},
    {"/Bbs/Art/EXACT.ANS", "/Bbs/Art/EXACT.ANS"},
    {"/Bbs/Art/Exact.Ans", "/Bbs/Art/EXACT.ANS"},
    {"/BBS/ART/NEW.ans", "/Bbs/Art/NEW.ans"},
    {"/BBS/MISSING/LOGON1.ANS", "/Bbs/MISSING/LOGON1.ANS"},
    // "." and ".." are taken as they are, and the names past them looked up as usual.
    {"/BBS/./ART/../ART/PLAIN.ANS", "/Bbs/./Art/../Art/plain.ans"},
    {"/BBS/ART/..", "/Bbs/Art/.."},
};

// A run's files that keep each directory's names (within `budget` bytes), over a host of their
// own, and the run over them.
struct KeptNames {
  explicit KeptNames(std::size_t budget = DirectoryCache::defaultBudgetBytes)
      : files(*host, budget) {}
  std::size_t directoryReads() const { return files.names().directoryReads(); }
  // `name` put in place in `directory` by the run.
  void noteCreated(const std::string& directory, std::string_view name) {
    noteEntryCreated(files.walks(), directory, name);
  }
  std::unique_ptr<FileHost> host = hostsOwnFiles();
  RunFiles files;
  const Run run{files};
};

// Each lookup through a run that keeps nothing: every lookup reads afresh.
void expectLookups(const CaseTree& tree, const std::vector<Lookup>& lookups) {
  expectLookups(test::hostsRun(), tree, lookups);
}

TEST(DirectoryCache, AnswersAsAFreshReadAndReadsEachDirectoryOnce) {
  CaseTree tree;
  expectLookups(tree, caseTreeLookups);  // no cache: every lookup reads afresh
  KeptNames cache;
  expectLookups(cache.run, tree, caseTreeLookups);
  // The tree's root, Bbs and Art (the missing directory is never read).
  EXPECT_EQ(3u, cache.directoryReads());
  expectLookups(cache.run, tree, caseTreeLookups);
  EXPECT_EQ(3u, cache.directoryReads());
}

TEST(DirectoryCache, DirectoriesReachedByOtherSpellingsShareOneRead) {
  CaseTree tree;
  ASSERT_EQ(0, ::symlink("Bbs/Art", (tree.dir / "link").c_str()));
  KeptNames cache;
  expectLookups(cache.run, tree, {{"/bbs/art/LOGON1.ANS", "/Bbs/Art/logon1.ans"}});
  std::size_t reads = cache.directoryReads();
  expectLookups(cache.run, tree,
                {
                    {"/Bbs/Art/LOGON1.ANS", "/Bbs/Art/logon1.ans"},
                    {"/Bbs/./Art/TWIN.ANS", "/Bbs/./Art/Twin.ans"},
                    {"/Bbs/Art/../Art/PLAIN.ANS", "/Bbs/Art/../Art/plain.ans"},
                    {"/link/EXACT.Ans", "/link/EXACT.ANS"},
                });
  EXPECT_EQ(reads, cache.directoryReads());
}

// Creates `name` through the file layer, as a rotation installs a screen.
void createThroughFileLayer(const Run& run, const std::string& name) {
  LineWriter file(run);
  file.assign(name);
  file.create();
  file.writeLine("new");
  file.close();
}

TEST(DirectoryCache, KeepsUpWithTheFilesTheRunCreates) {
  CaseTree tree;
  KeptNames cache;
  const std::string art = tree.root() + "/Bbs/Art";
  expectLookups(cache.run, tree, caseTreeLookups);
  std::size_t reads = cache.directoryReads();
  // A name that matched nothing, then created; and a screen replaced in place.
  createThroughFileLayer(cache.run, art + "/fresh.ans");
  createThroughFileLayer(cache.run, art + "/EXACT.ANS");
  // Names put in place by the run under other spellings: one less in byte order than the
  // three twins, so it is taken from now on; one greater than the name already found.
  writeFile(art + "/TWIN.ans", "x");
  cache.noteCreated(art, "TWIN.ans");
  writeFile(art + "/exact.Ans", "x");
  cache.noteCreated(art, "exact.Ans");
  expectLookups(cache.run, tree,
                {
                    {"/BBS/ART/FRESH.ANS", "/Bbs/Art/fresh.ans"},
                    {"/BBS/ART/twin.ans", "/Bbs/Art/TWIN.ans"},
                    {"/bbs/art/Exact.ANS", "/Bbs/Art/EXACT.ANS"},
                    {"/BBS/ART/LOGON1.ANS", "/Bbs/Art/logon1.ans"},
                });
  EXPECT_EQ(reads, cache.directoryReads());
}

TEST(DirectoryCache, ManyNamesAddedByTheRunAreFoundInAnyCase) {
  CaseTree tree;
  KeptNames cache;
  const std::string art = tree.root() + "/Bbs/Art";
  expectLookups(cache.run, tree, caseTreeLookups);
  const std::size_t reads = cache.directoryReads();
  // More names than wait unmerged, each put in place by the run, some twins of an older one.
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "screen" + std::to_string(i) + ".ans";
    writeFile(art + "/" + name, "x");
    cache.noteCreated(art, name);
  }
  writeFile(art + "/SCREEN7.ans", "x");
  cache.noteCreated(art, "SCREEN7.ans");  // less in byte order than "screen7.ans"
  cache.noteCreated(art, "screen9.ans");  // noted twice
  std::vector<Lookup> lookups;
  for (int i : {0, 1, 9, 10, 1023, 1024, 1025, 2047, 2048, 2999}) {
    const std::string name = "screen" + std::to_string(i) + ".ans";
    lookups.push_back({"/BBS/ART/SCREEN" + std::to_string(i) + ".ANS", "/Bbs/Art/" + name});
  }
  lookups.push_back({"/BBS/ART/screen7.ANS", "/Bbs/Art/SCREEN7.ans"});
  lookups.push_back({"/BBS/ART/SCREEN3000.ANS", "/Bbs/Art/SCREEN3000.ANS"});
  lookups.push_back({"/BBS/ART/LOGON1.ANS", "/Bbs/Art/logon1.ans"});
  lookups.push_back({"/BBS/ART/TWIN.ANS", "/Bbs/Art/Twin.ans"});
  expectLookups(cache.run, tree, lookups);
  EXPECT_EQ(reads, cache.directoryReads());
  // A name of the run that has gone: the directory is read again, and the next match found.
  ASSERT_EQ(0, ::unlink((art + "/SCREEN7.ans").c_str()));
  expectLookups(cache.run, tree, {{"/BBS/ART/SCREEN7.ANS", "/Bbs/Art/screen7.ans"}});
  EXPECT_EQ(reads + 1, cache.directoryReads());
}

TEST(DirectoryCache, ANameThatHasGoneIsLookedForAgain) {
  CaseTree tree;
  KeptNames cache;
  expectLookups(cache.run, tree, caseTreeLookups);
  std::size_t reads = cache.directoryReads();
  ASSERT_EQ(0, ::unlink((tree.dir / "Bbs/Art/Twin.ans").c_str()));
  expectLookups(cache.run, tree, {{"/BBS/ART/TWIN.ANS", "/Bbs/Art/tWin.ans"}});
  ASSERT_EQ(0, ::unlink((tree.dir / "Bbs/Art/logon1.ans").c_str()));
  expectLookups(cache.run, tree,
                {{"/BBS/ART/LOGON1.ANS", "/Bbs/Art/LOGON1.ANS"},
                 {"/BBS/ART/PLAIN.ANS", "/Bbs/Art/plain.ans"}});
  EXPECT_EQ(reads + 2, cache.directoryReads());
}

TEST(DirectoryCache, ADirectoryTooLargeToKeepIsReadAtEachLookup) {
  CaseTree tree;
  for (int i = 0; i < 300; ++i) {
    writeFile(tree.dir / ("Bbs/Art/other" + std::to_string(i) + ".ans"), "");
  }
  // Room for the two small directories, not for Art's 300 names.
  KeptNames cache(2048);
  expectLookups(cache.run, tree, caseTreeLookups);
  expectLookups(cache.run, tree, {{"/BBS/ART/OTHER299.ANS", "/Bbs/Art/other299.ans"}});
  std::size_t reads = cache.directoryReads();
  expectLookups(
      cache.run, tree,
      {{"/BBS/ART/LOGON1.ANS", "/Bbs/Art/logon1.ans"}, {"/BBS/ART/TWIN.ANS", "/Bbs/Art/Twin.ans"}});
  EXPECT_EQ(reads + 2, cache.directoryReads());
  // What is read again sees what has changed meanwhile, created by the run or not.
  writeFile(tree.dir / "Bbs/Art/late.ans", "");
  createThroughFileLayer(cache.run, tree.root() + "/Bbs/Art/brandnew.ans");
  expectLookups(cache.run, tree,
                {{"/BBS/ART/LATE.ANS", "/Bbs/Art/late.ans"},
                 {"/BBS/ART/BRANDNEW.ANS", "/Bbs/Art/brandnew.ans"}});
  // Only Art was read again: the small directories stay kept.
  EXPECT_EQ(reads + 5, cache.directoryReads());
}

// Each file's bytes are its own name.
void nameEachFile(const CaseTree& tree) {
  for (const char* name :
       {"logon1.ans", "Twin.ans", "twin.ANS", "tWin.ans", "exact.ans", "EXACT.ANS", "plain.ans"}) {
    writeFile(tree.dir / ("Bbs/Art/" + std::string(name)), name);
  }
}

// What a run reads through the file layer for `stored` (its first line), or the failure's words.
std::string readThrough(const wall::Run& run, const std::string& stored) {
  LineReader file(run);
  file.assign(stored);
  if (Failure failure = file.openForReading()) return failure.words();
  std::string line = file.readLine();
  file.close();
  return line;
}

// A run opens a file under its exact name first and asks the case rule only when that names
// nothing: it reads and replaces the very files a whole lookup names, as one without its caches
// does, whatever goes meanwhile; and a refusal names the file the rule found.
TEST(DirectoryCache, AnOpenFindsWhatTheWholeLookupWould) {
  CaseTree tree;
  nameEachFile(tree);
  const std::string art = tree.root() + "/Bbs/Art/";
  ::mkdir((art + "folder.ans").c_str(), 0755);
  const struct {
    const char* stored;
    std::string read;
  } reads[] = {
      // First, so that the names of Art are not yet kept: the open finds nothing, then the rule.
      {"/BBS/ART/FOLDER.ANS", "cannot open " + art + "folder.ans: Is a directory"},
      {"/BBS/ART/LOGON1.ANS", "logon1.ans"},
      {"/bbs/art/TWIN.ans", "Twin.ans"},
      {"/Bbs/Art/twin.ANS", "twin.ANS"},
      {"/Bbs/Art/Exact.Ans", "EXACT.ANS"},
      {"/Bbs/Art/exact.ans", "exact.ans"},
  };
  auto readAndReplace = [&](const wall::Run& run, bool kept) {
    for (int round = 0; round < 2; ++round) {  // the second from what the run keeps
      for (const auto& c : reads) {
        EXPECT_EQ(c.read, readThrough(run, tree.root() + c.stored)) << c.stored << kept;
      }
    }
    // A name the run found that has gone since: the next match, as a whole lookup finds it.
    ASSERT_EQ(0, ::unlink((art + "Twin.ans").c_str()));
    EXPECT_EQ("tWin.ans", readThrough(run, tree.root() + "/BBS/ART/TWIN.ANS")) << kept;
    writeFile(art + "Twin.ans", "Twin.ans");
    // A screen replaced under another spelling replaces the file the case rule names.
    LineWriter screen(run);
    screen.assign(tree.root() + "/BBS/ART/PLAIN.ANS");
    screen.create();
    screen.writeLine(kept ? "kept" : "fresh");
    screen.close();
    EXPECT_EQ(std::string(kept ? "kept" : "fresh") + "\r\n", test::readFile(art + "plain.ans"));
    struct stat info;
    EXPECT_NE(0, ::lstat((art + "PLAIN.ANS").c_str(), &info)) << kept;
  };
  readAndReplace(test::hostsRun(), false);
  const auto keeping = test::keepingRun();
  readAndReplace(keeping, true);
}

TEST(DirectoryCache, EndsWithItsRun) {
  CaseTree tree;
  {
    KeptNames cache;
    expectLookups(cache.run, tree, caseTreeLookups);
  }
  // Without a cache every lookup reads afresh, and sees what others created meanwhile.
  writeFile(tree.dir / "Bbs/Art/late.ans", "");
  expectLookups(tree, {{"/BBS/ART/LATE.ANS", "/Bbs/Art/late.ans"}});
}

TEST(HostPath, ParentDirectoryAndEntryName) {
  EXPECT_EQ(".", parentDirectoryOf("name"));
  EXPECT_EQ("/", parentDirectoryOf("/name"));
  EXPECT_EQ("a/b", parentDirectoryOf("a/b/c"));
  EXPECT_EQ("name", entryNameOf("name"));
  EXPECT_EQ("name", entryNameOf("/name"));
  EXPECT_EQ("c", entryNameOf("a/b/c"));
}

}  // namespace
}  // namespace wall
