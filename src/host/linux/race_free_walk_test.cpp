#include "host/linux/race_free_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "child_process.h"
#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "data/line_file.h"
#include "host_run.h"
#include "outcome.h"
#include "replaced_file.h"
#include "temp_dir.h"

namespace wall {
namespace {

using test::listDirectory;
using test::readFile;
using test::replaceWith;
using test::TempDir;
using test::writeFile;

using test::stopNumberOf;

constexpr uid_t nobody = test::nobodyUser;

// Links are followed to write only when they belong to this user or to root; any other link
// is error 5 and its target stays as it was.
TEST(HostFile, LinksOfOtherUsersAreNotFollowedToWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  TempDir dir;
  ::mkdir((dir / "display").c_str(), 0755);
  ::mkdir((dir / "elsewhere").c_str(), 0755);
  writeFile(dir / "elsewhere/target", "precious\r\n");
  struct Case {
    const char* what;
    std::string link;  // made to point at `elsewhere` or its file, owned by `owner`
    std::string target;
    uid_t owner;
    std::string written;  // the name passed to create
    std::optional<ErrorNumber> stop;
  } const cases[] = {
      {"another user's link as the screen", dir / "display/a.ans", dir / "elsewhere/target", nobody,
       dir / "display/a.ans", ErrorNumber::AccessDenied},
      {"another user's link as a directory on the way", dir / "display/sub", dir / "elsewhere",
       nobody, dir / "display/sub/target", ErrorNumber::AccessDenied},
      {"root's own link as the screen", dir / "display/b.ans", dir / "elsewhere/target", 0,
       dir / "display/b.ans", std::nullopt},
  };
  for (const Case& c : cases) {
    writeFile(dir / "elsewhere/target", "precious\r\n");
    ASSERT_EQ(0, ::symlink(c.target.c_str(), c.link.c_str())) << c.what;
    ASSERT_EQ(0, ::lchown(c.link.c_str(), c.owner, c.owner)) << c.what;
    std::optional<ErrorNumber> stop = stopNumberOf([&] { replaceWith(c.written, "new"); });
    EXPECT_EQ(c.stop, stop) << c.what;
    EXPECT_EQ(c.stop ? "precious\r\n" : "new\r\n", readFile(dir / "elsewhere/target")) << c.what;
    EXPECT_EQ("target", listDirectory(dir / "elsewhere")) << c.what;
  }
}

// A directory to write in is walked as a file's way is: made where missing, through links of
// this user or root only; what is made and written lands where the path says, or nowhere.
TEST(HostFile, ADirectoryToWriteInIsMadeAndWalkedAsAFilesWay) {
  const bool root = ::geteuid() == 0;
  TempDir dir;
  ::mkdir((dir / "elsewhere").c_str(), 0755);
  writeFile(dir / "plain", "a file\r\n");
  struct Case {
    const char* what;
    std::string link;  // made to point at `elsewhere`, owned by `owner`; none when empty
    uid_t owner;
    std::string opened;
    int error;
    std::string madeAt;  // where the file written through the handle lands
    bool needsRoot;
  } const cases[] = {
      {"missing directories", "", 0, dir / "new/deeper/", 0, dir / "new/deeper/probe", false},
      {"an existing directory", "", 0, dir / "new", 0, dir / "new/probe", false},
      {"a file on the way", "", 0, dir / "plain/sub", ENOTDIR, "", false},
      {"a file as the directory", "", 0, dir / "plain", ENOTDIR, "", false},
      {"root's own link, its target made", dir / "mine", 0, dir / "mine/made", 0,
       dir / "elsewhere/made/probe", true},
      {"another user's link as the directory", dir / "theirs", nobody, dir / "theirs", EACCES, "",
       true},
      {"another user's link on the way", dir / "theirs2", nobody, dir / "theirs2/other", EACCES, "",
       true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    if (!c.link.empty()) {
      ASSERT_EQ(0, ::symlink((dir / "elsewhere").c_str(), c.link.c_str())) << c.what;
      ASSERT_EQ(0, ::lchown(c.link.c_str(), c.owner, c.owner)) << c.what;
    }
    int directory = -1;
    UserDatabase users;
    Walks walks(users);
    EXPECT_EQ(c.error, openWriteDirectory(walks, c.opened, directory)) << c.what;
    if (c.error != 0) {
      EXPECT_EQ(-1, directory) << c.what;
      continue;
    }
    int fd = ::openat(directory, "probe", O_WRONLY | O_CREAT | O_EXCL, 0644);
    EXPECT_GE(fd, 0) << c.what;
    ::close(fd);
    ::close(directory);
    EXPECT_EQ("", readFile(c.madeAt)) << c.what;
    ::unlink(c.madeAt.c_str());
  }
  EXPECT_EQ(root ? "made" : "", listDirectory(dir / "elsewhere"));
  EXPECT_EQ("a file\r\n", readFile(dir / "plain"));
}

// Only a regular file is read: anything else is refused like a file that cannot be opened.
TEST(HostFile, OnlyRegularFilesAreRead) {
  TempDir dir;
  ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0644));
  ASSERT_EQ(0, ::mkdir((dir / "directory").c_str(), 0755));
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir / "socket";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(0, ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address));
  // A FIFO with a writer that never writes is refused too, and at once.
  int writer = -1;
  int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  writer = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
  for (const std::string& name : {dir / "fifo", dir / "directory", std::string("/dev/zero")}) {
    LineReader file(test::hostsRun());
    file.assign(name);
    EXPECT_EQ(ErrorNumber::AccessDenied, file.openForReading().number) << name;
    EXPECT_FALSE(file.isOpen()) << name;
  }
  LineReader file(test::hostsRun());
  file.assign(socketPath);  // a socket cannot even be opened
  EXPECT_NE(ErrorNumber::None, file.openForReading().number);
  EXPECT_FALSE(file.isOpen());
  ::close(writer);
  ::close(reader);
  ::close(sock);
}

// A target that is no regular file is never opened, let alone written into: a FIFO (read by
// somebody or not) or a device is refused at once with error 5, in words that say why. Each
// try runs in a child with a deadline, so that a write that waits fails the test instead of
// hanging it.
TEST(HostFile, ATargetThatIsNoRegularFileIsNeverOpened) {
  TempDir dir;
  const std::string read = dir / "read.ans", unread = dir / "unread.ans";
  ASSERT_EQ(0, ::mkfifo(read.c_str(), 0644));
  ASSERT_EQ(0, ::mkfifo(unread.c_str(), 0644));
  int reader = ::open(read.c_str(), O_RDONLY | O_NONBLOCK);  // holds it open, never reads
  ASSERT_GE(reader, 0);
  const std::string device = dir / "null.ans";
  ASSERT_EQ(0, ::symlink("/dev/null", device.c_str()));
  for (const std::string& target : {read, unread, device}) {
    SCOPED_TRACE(target);
    const pid_t child = test::forkChild([&] {
      ::alarm(5);
      std::optional<FatalStop> stop = test::fatalStopOf([&] {
        LineWriter file(test::hostsRun());
        file.assign(target);
        file.create();
        for (int i = 0; i < 256; ++i) file.writeLine(std::string(4096, 'x'));
        file.close();
      });
      if (!stop) return 0;
      EXPECT_NE(std::string::npos, stop->explanation.find("not a regular file"))
          << stop->explanation;
      return static_cast<int>(numberOf(stop->errorNumber));
    });
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(5, WEXITSTATUS(status));
  }
  int queued = -1;
  ASSERT_EQ(0, ::ioctl(reader, FIONREAD, &queued));
  EXPECT_EQ(0, queued);
  struct stat info;
  ASSERT_EQ(0, ::lstat(read.c_str(), &info));
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ("null.ans,read.ans,unread.ans", listDirectory(dir.path().string()));
  ::close(reader);
}

}  // namespace
}  // namespace wall
