/*
 * Checks what is left on disk once a file has been replaced: its name, mark, mode, owner, group
 * and access ACL. The tests that replace files do so in a temporary directory, through a
 * LineWriter or replaceWith, then read the result back with stat, getxattr and a directory
 * listing. What the machine may lack (O_TMPFILE, root, setfacl) is probed first, and the test is
 * skipped without it. The last test touches no file: it feeds hand-built ACL bytes straight to
 * modeWithoutAcl.
 */
#include "host/linux/new_version.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "child_process.h"
#include "data/line_file.h"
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

// True when the file system of `directory` makes unnamed files.
bool hasUnnamedFiles(const std::string& directory) {
  // O_TMPFILE takes the directory's path and needs a writable access mode. The file never gets a
  // name, so closing it is all the cleanup the probe needs.
  int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST(HostFile, ANewVersionHasNoNameUntilItIsInPlace) {
  TempDir dir;
  if (!hasUnnamedFiles(dir.path().string())) GTEST_SKIP() << "no O_TMPFILE on this file system";
  writeFile(dir / "screen.ans", "old\r\n");
  LineWriter file(test::hostsRun());
  file.assign(dir / "screen.ans");
  file.create();
  file.writeLine(std::string(200000, 'n'));
  // The writer is still open here. A named temporary would show up as a second entry in this
  // listing, which is why the test needs a file system with unnamed files.
  EXPECT_EQ("screen.ans", listDirectory(dir.path().string()));
  file.close();
  EXPECT_EQ("screen.ans", listDirectory(dir.path().string()));
  EXPECT_EQ(std::string(200000, 'n') + "\r\n", readFile(dir / "screen.ans"));
}

// A screen in place keeps nothing of the mark its new version bore.
TEST(HostFile, AnInstalledFileBearsNoMark) {
  TempDir dir;
  writeFile(dir / "screen.ans", "old\r\n");
  replaceWith(dir / "screen.ans", "new");
  // Nothing of this name exists yet, so both ways are covered: replacing an old file and making
  // one where there was none.
  replaceWith(dir / "fresh.ans", "new");
  for (const char* name : {"screen.ans", "fresh.ans"}) {
    char value[64];
    // getxattr gives -1 for an attribute that is absent, and also where the file system keeps no
    // user attributes, so this holds there too. An empty `user.wall` would give 0 and fail.
    EXPECT_GT(0, ::getxattr((dir / name).c_str(), "user.wall", value, sizeof value)) << name;
    struct stat info;
    ASSERT_EQ(0, ::stat((dir / name).c_str(), &info)) << name;
    EXPECT_EQ(0u, info.st_mode & S_ISVTX) << name;
  }
  EXPECT_EQ("fresh.ans,screen.ans", listDirectory(dir.path().string()));
}

struct ModeCase {
  mode_t before;
  mode_t after;
};

TEST(HostFile, AReplacedFileKeepsItsModeLessSetuidSetgidAndSticky) {
  const ModeCase cases[] = {
      {06755, 0755}, {04711, 0711}, {02750, 0750}, {01644, 0644}, {0640, 0640}, {0604, 0604},
  };
  TempDir dir;
  for (const ModeCase& c : cases) {
    writeFile(dir / "screen.ans", "old\r\n");
    // Set by chmod because a mode given at creation is cut by the umask. It also resets the file
    // that the previous case left in place.
    ASSERT_EQ(0, ::chmod((dir / "screen.ans").c_str(), c.before));
    replaceWith(dir / "screen.ans", "new");
    struct stat info;
    ASSERT_EQ(0, ::stat((dir / "screen.ans").c_str(), &info));
    // The mask 07777 drops the file type but keeps setuid, setgid and sticky, so one carried over
    // would show: 06755 must come back as 0755, not merely match in its lower nine bits.
    EXPECT_EQ(c.after, info.st_mode & 07777) << std::oct << c.before;
  }
}

TEST(HostFile, AReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempDir dir;
  writeFile(dir / "screen.ans", "old\r\n");
  ASSERT_EQ(0, ::chown((dir / "screen.ans").c_str(), nobody, nobody));
  replaceWith(dir / "screen.ans", "new");
  struct stat info;
  ASSERT_EQ(0, ::stat((dir / "screen.ans").c_str(), &info));
  EXPECT_EQ(nobody, info.st_uid);
  // The same number serves as user and as group, as in the chown above.
  EXPECT_EQ(static_cast<gid_t>(nobody), info.st_gid);
}

// The raw bytes of the access ACL, or an empty string when there is none or the call fails. Since
// the two look alike, callers first make sure through setfacl that ACLs work here.
std::string accessAclOf(const std::string& path) {
  char value[512];
  ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : "";
}

TEST(HostFile, AReplacedFileKeepsItsAccessAcl) {
  TempDir dir;
  const std::string screen = dir / "screen.ans";
  writeFile(screen, "old\r\n");
  const std::string command =
      "setfacl -m u::rw-,u:nobody:rw-,g::---,m::rw-,o::--- " + screen + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    GTEST_SKIP() << "no setfacl, or no ACLs on this file system";
  }
  const std::string before = accessAclOf(screen);
  // Without this, two failed reads would compare equal below and the test would prove nothing.
  ASSERT_FALSE(before.empty());
  replaceWith(screen, "new");
  EXPECT_EQ(before, accessAclOf(screen));
  struct stat info;
  ASSERT_EQ(0, ::stat(screen.c_str(), &info));
  EXPECT_EQ(0660u, info.st_mode & 07777);  // the group bits are the mask
  EXPECT_EQ("new\r\n", readFile(screen));
}

TEST(HostFile, AReplacedFileWithoutAnAclTakesNoneFromItsDirectory) {
  TempDir dir;
  const std::string screen = dir / "screen.ans";
  writeFile(screen, "old\r\n");
  ASSERT_EQ(0, ::chmod(screen.c_str(), 0640));
  // The directory's default ACL would give every new file in it to nobody.
  const std::string command = "setfacl -d -m u:nobody:rw- " + dir.path().string() + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    GTEST_SKIP() << "no setfacl, or no ACLs on this file system";
  }
  // `-d` sets only the directory's default ACL, which applies to files made later; the existing
  // screen must still have none for the check after the replacement to mean anything.
  ASSERT_EQ("", accessAclOf(screen));
  replaceWith(screen, "new");
  EXPECT_EQ("", accessAclOf(screen));
  struct stat info;
  ASSERT_EQ(0, ::stat(screen.c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 07777);
  EXPECT_EQ("new\r\n", readFile(screen));
}

// A run made to know what its kept directories were like: a default ACL, another group and the
// set-group-id bit given to the display directory during the run reach no screen it replaces
// after them, which keeps its own mode, group and (no) ACL.
TEST(HostFile, ADirectoryChangedDuringARunChangesNoReplacedScreen) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the directory another group needs root";
  TempDir dir;
  const std::string display = dir / "display";
  ASSERT_EQ(0, ::mkdir(display.c_str(), 0755));
  const std::string screen = display + "/screen.ans";
  writeFile(screen, "old\r\n");
  ASSERT_EQ(0, ::chmod(screen.c_str(), 0640));
  const auto run = test::keepingRun();
  // Each call makes a new writer on the same run, so what the run learned of the directory at the
  // first call is still held at the second.
  auto replace = [&](std::string_view line) {
    LineWriter file(run);
    file.assign(screen);
    file.create();
    file.writeLine(line);
    file.close();
  };
  replace("first");  // the directory is kept from now on
  const std::string command = "setfacl -d -m u:nobody:rw- " + display + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    GTEST_SKIP() << "no setfacl, or no ACLs on this file system";
  }
  ASSERT_EQ(0, ::chown(display.c_str(), 0, static_cast<gid_t>(nobody)));
  // With the set-group-id bit, a file made in this directory starts in the directory's group, now
  // nobody's. The group 0 expected below therefore has to come from the old screen.
  ASSERT_EQ(0, ::chmod(display.c_str(), 02755));
  replace("second");
  EXPECT_EQ("second\r\n", readFile(screen));
  EXPECT_EQ("", accessAclOf(screen));
  struct stat info;
  ASSERT_EQ(0, ::stat(screen.c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 07777);
  EXPECT_EQ(0u, info.st_gid);
}

// The raw access ACL attribute: version 2, then (tag, permissions, id) entries.
std::string rawAcl(std::initializer_list<std::array<unsigned, 3>> entries) {
  std::string raw = {2, 0, 0, 0};
  for (const auto& [tag, perm, id] : entries) {
    // Fields are little-endian: two bytes of tag, two of permissions, four of id. {user, 6, 1000}
    // becomes 02 00 06 00 E8 03 00 00. Only the low 16 bits of an id are written, so ids here must
    // stay below 65536.
    for (unsigned value : {tag & 0xFF, tag >> 8, perm, 0u, id & 0xFF, (id >> 8) & 0xFF, 0u, 0u}) {
      raw += static_cast<char>(value);
    }
  }
  return raw;
}

// Where an ACL is lost, nobody may gain: the group bits (the mask) become what the owning
// group had, limited by the mask.
TEST(HostFile, AFileThatLosesItsAclIsNoMoreOpen) {
  constexpr unsigned userObject = 0x01, user = 0x02, groupObject = 0x04, mask = 0x10, other = 0x20;
  struct Case {
    const char* what;
    mode_t mode;
    std::string acl;
    mode_t expected;
  } const cases[] = {
      {"a named user rw, the group nothing", 0660,
       rawAcl(
           {{userObject, 6, 0}, {user, 6, 1000}, {groupObject, 0, 0}, {mask, 6, 0}, {other, 0, 0}}),
       0600},
      {"the group r, a mask of rw", 0664,
       rawAcl({{userObject, 6, 0}, {groupObject, 4, 0}, {mask, 6, 0}, {other, 4, 0}}), 0644},
      {"the group rw, a mask of r", 0640,
       rawAcl({{userObject, 6, 0}, {groupObject, 6, 0}, {mask, 4, 0}, {other, 0, 0}}), 0640},
      {"an attribute that cannot be read gives the group nothing", 0664, "junk", 0604},
  };
  // The expected group bits are the owning group's entry and the mask combined: 4 & 6 gives 4, so
  // 0664 becomes 0644; 0 & 6 gives 0, so 0660 becomes 0600. The owner's and others' bits stay as
  // they were.
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, modeWithoutAcl(c.mode, c.acl)) << c.what;
  }
}

}  // namespace
}  // namespace wall
