// Run by root, the rotator acts as the owner of its board: installed screens belong to the
// board's user, and nothing that user could not read or write is read or written. Each board
// stands in a directory that only root may enter, so the board's user reaches nothing of the
// test but the board itself.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "board.h"
#include "child_process.h"
#include "screen_oracles.h"
#include "temp_dir.h"

namespace wall::testing {
namespace {

constexpr uid_t nobodyUser = 65534;  // the user dropToNobody acts as
constexpr gid_t nobodyGroup = 65534;

std::string ownerOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "<missing>";
  return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
}

const std::string nobodys = std::to_string(nobodyUser) + ":" + std::to_string(nobodyGroup);

// A board of `owner` in `root`'s directory "board": LOGON has nobody's own screen, a screen only
// root may read and /etc/shadow as its variants; NEWS is installed over a link that its
// planter (the board's owner) pointed at root's file beside the board; LAST comes after it.
struct PlantedBoard {
  explicit PlantedBoard(uid_t owner, gid_t group) {
    ::chmod(root.path().c_str(), 0700);
    for (const char* dir : {"", "/display", "/art"}) ::mkdir((board + dir).c_str(), 0755);
    writeFile(board + "/Wallspin.cfg", crlfLines({"Root Board", "Sysop", "display/"}));
    writeFile(board + "/Wallspin.dat",
              crlfLines({"LOGON", "YES", "0", "art/logon.ans", "art/root-only.bbs", "/etc/shadow",
                         "********",  //
                         "NEWS", "YES", "0", "art/news.ans", "NONE", "NONE", "********",  //
                         "LAST", "YES", "0", "art/logon.ans", "NONE", "NONE", "********"}));
    writeFile(board + "/art/logon.ans", "logon\r\n");
    writeFile(board + "/art/news.ans", "news\r\n");
    writeFile(rootsFile, "root's own file\n");
    ::chmod(rootsFile.c_str(), 0644);
    if (::symlink(rootsFile.c_str(), (board + "/display/NEWS.ans").c_str()) != 0) std::abort();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board)) {
      if (::lchown(entry.path().c_str(), owner, group) != 0) std::abort();
    }
    if (::chown(board.c_str(), owner, group) != 0) std::abort();
    writeFile(board + "/art/root-only.bbs", "only root may read this\r\n");
    ::chmod((board + "/art/root-only.bbs").c_str(), 0600);
  }

  TempDir root;
  const std::string board = root / "board";
  const std::string rootsFile = root / "roots-file";
};

bool haveNobody() {
  const passwd* entry = ::getpwuid(nobodyUser);
  return entry != nullptr && entry->pw_gid == nobodyGroup;
}

TEST(RunningAsRoot, AnotherUsersBoardIsRotatedAsThatUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  if (!haveNobody()) GTEST_SKIP() << "no user 65534 with group 65534";
  PlantedBoard planted(nobodyUser, nobodyGroup);
  const ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN}, planted.board);

  // LOGON: nobody's screen, owned by nobody; neither root's screen nor the shadow file is copied.
  EXPECT_EQ("logon\r\n", readFile(planted.board + "/display/LOGON.ans"));
  EXPECT_EQ(nobodys, ownerOf(planted.board + "/display/LOGON.ans"));
  // NEWS: the planted link leads where nobody may not write: error 5 there, root's file as it
  // was, and no LAST.
  EXPECT_EQ(5, run.exitStatus);
  EXPECT_TRUE(run.output.starts_with("Runtime error 005 at ")) << run.output;
  EXPECT_EQ("root's own file\n", readFile(planted.rootsFile));
  EXPECT_EQ("0:0", ownerOf(planted.rootsFile));
  EXPECT_EQ("LOGON.ans,NEWS.ans", listDirectory(planted.board + "/display"));
  EXPECT_EQ(planted.rootsFile, std::filesystem::read_symlink(planted.board + "/display/NEWS.ans"));
  EXPECT_EQ("board,roots-file", listDirectory(planted.root.path().string()));
}

TEST(RunningAsRoot, InstallsWhatTheBoardsUserWouldInstall) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  if (!haveNobody()) GTEST_SKIP() << "no user 65534 with group 65534";
  // nobody runs a copy of the program, since the build tree may be out of its reach.
  TempDir programs;
  const std::string program = programs / "wallspin";
  std::filesystem::copy_file(WALL_WALLSPIN_BIN, program);
  ::chmod(program.c_str(), 0755);

  PlantedBoard asRoot(nobodyUser, nobodyGroup);
  PlantedBoard asNobody(nobodyUser, nobodyGroup);
  const ChildResult byRoot = runProgramHeadless({program}, asRoot.board);
  const ChildResult byNobody = runProgramHeadless({program}, asNobody.board, dropToNobody);
  EXPECT_EQ(byNobody.exitStatus, byRoot.exitStatus);
  EXPECT_EQ(byNobody.output, byRoot.output);
  const std::string displays[] = {asRoot.board + "/display", asNobody.board + "/display"};
  EXPECT_EQ(listDirectory(displays[1]), listDirectory(displays[0]));
  for (const auto& entry : std::filesystem::directory_iterator(displays[1])) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(readFile(displays[1] + "/" + name), readFile(displays[0] + "/" + name)) << name;
    EXPECT_EQ(ownerOf(displays[1] + "/" + name), ownerOf(displays[0] + "/" + name)) << name;
  }
}

TEST(RunningAsRoot, ARootBoardRunsAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  PlantedBoard planted(0, 0);
  ::unlink((planted.board + "/display/NEWS.ans").c_str());
  writeFile(planted.board + "/Wallspin.dat",
            crlfLines({"LOGON", "YES", "0", "art/logon.ans", "art/root-only.bbs", "NONE",
                       "********"}));
  const ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN}, planted.board);
  EXPECT_EQ(0, run.exitStatus) << run.output << run.errors;
  EXPECT_EQ(lineCopyOf("only root may read this\r\n"),
            readFile(planted.board + "/display/LOGON.bbs"));
  EXPECT_EQ("0:0", ownerOf(planted.board + "/display/LOGON.bbs"));
  EXPECT_EQ("LOGON.ans,LOGON.bbs",
            listDirectory(planted.board + "/display"));
}

TEST(RunningAsRoot, AnOwnerTheUserDatabaseDoesNotKnowStopsTheRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  uid_t stranger = 54321;
  while (::getpwuid(stranger) != nullptr) ++stranger;
  PlantedBoard planted(stranger, stranger);
  for (const char* program : {WALL_WALLSPIN_BIN, WALL_WALLMAKE_BIN}) {
    SCOPED_TRACE(program);
    const ChildResult run = runProgramHeadless({program}, planted.board);
    EXPECT_EQ(5, run.exitStatus);
    EXPECT_TRUE(run.output.starts_with("Runtime error 005 at ")) << run.output;
    EXPECT_NE(std::string::npos, run.errors.find("user " + std::to_string(stranger)))
        << run.errors;
    EXPECT_EQ("NEWS.ans", listDirectory(planted.board + "/display"));
    EXPECT_EQ("Wallspin.cfg,Wallspin.dat,art,display", listDirectory(planted.board));
  }
}

}  // namespace
}  // namespace wall::testing
