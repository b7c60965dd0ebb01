/*
 * Checks the path functions from plain text conversion to lookup on disk. The lookup test builds a
 * small tree in a temporary directory and compares whole resolved paths, so a wrong directory
 * fails as surely as a wrong file name.
 */
#include "host_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_dir.h"

namespace wall {
namespace {

using testing::TempDir;
using testing::writeFile;

// The C: and D: rows rely on the drive map giving no directory for those letters, in which case
// the prefix is just removed.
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
  for (const auto& c : cases) EXPECT_EQ(c.host, hostPathFromStored(c.stored)) << c.stored;
}

// Needs a case-sensitive file system, since the tree holds pairs of names that differ only in
// case.
TEST(HostPath, ComponentsAreFoundIgnoringCase) {
  TempDir dir;
  ::mkdir((dir / "Bbs").c_str(), 0755);
  ::mkdir((dir / "Bbs/Art").c_str(), 0755);
  writeFile(dir / "Bbs/Art/logon1.ans", "x");
  // Comes before twin.ANS in byte order because "T" is 84 and "t" is 116.
  writeFile(dir / "Bbs/Art/Twin.ans", "x");
  writeFile(dir / "Bbs/Art/twin.ANS", "x");
  writeFile(dir / "Bbs/Art/exact.ans", "x");
  writeFile(dir / "Bbs/Art/EXACT.ANS", "x");
  // The root is already spelled exactly, so only the components below it need matching.
  const std::string root = dir.path().string();
  const struct {
    std::string stored;
    std::string host;
  } cases[] = {
      {root + "\\BBS\\ART\\LOGON1.ANS", root + "/Bbs/Art/logon1.ans"},
      // Several match: the first in byte order.
      {root + "/bbs/art/TWIN.ans", root + "/Bbs/Art/Twin.ans"},
      // An exact match wins over the others.
      {root + "/Bbs/Art/EXACT.ANS", root + "/Bbs/Art/EXACT.ANS"},
      // Nothing matches: kept as written, from the missing component on.
      {root + "/BBS/ART/NEW.ans", root + "/Bbs/Art/NEW.ans"},
      {root + "/BBS/MISSING/LOGON1.ANS", root + "/Bbs/MISSING/LOGON1.ANS"},
      {root + "/BBS\\", root + "/Bbs/"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.host, resolveHostPath(c.stored)) << c.stored;
}

TEST(HostPath, ParentDirectory) {
  // One row for each way out: no slash, a slash only at the start, and a slash further in.
  EXPECT_EQ(".", parentDirectoryOf("name"));
  EXPECT_EQ("/", parentDirectoryOf("/name"));
  EXPECT_EQ("a/b", parentDirectoryOf("a/b/c"));
}

}  // namespace
}  // namespace wall
