#include "host/privileges.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "core/source_place.h"
#include "host/linux/board_way.h"
#include "host/linux/host_error.h"
#include "host/linux/host_path.h"
#include "host/linux/mode_words.h"
#include "host/linux/race_free_walk.h"

namespace wall {
namespace {

// The words go to the fatal stop, whose one line on standard error names the program.
[[noreturn]] void refuse(std::string words, int error = 0,
                         SourcePlace where = SourcePlace::current()) {
  if (error != 0) {
    words += ": ";
    words += std::strerror(error);
  }
  fatalStop(ErrorNumber::AccessDenied, std::move(words), where);
}

// A failure of the host's own, numbered as every other of its kind.
[[noreturn]] void hostFailure(std::string_view operation, std::string_view file, int error,
                              HostCall call, SourcePlace where = SourcePlace::current()) {
  fatalStop(dosErrorFromHost(error, call), hostFailureWords(operation, file, error), where);
}

std::string userWords(uid_t user) {
  std::string words = "user " + std::to_string(user);
  if (const passwd* entry = ::getpwuid(user)) words += std::string(" (") + entry->pw_name + ")";
  return words;
}

// The path `directory` names from the directory a program works in now: as walked to it, or
// as the shell that started it walked there (PWD, when it still names this directory), or
// where it is.
std::string absoluteWay(const BoardWay& boardWay, const std::string& directory) {
  if (!directory.empty() && directory[0] == '/') return directory;
  std::string base = boardWay.path;
  if (!boardWay.judged) {
    struct stat here {
    }, there{};
    const char* shells = std::getenv("PWD");
    if (shells != nullptr && shells[0] == '/' && ::stat(".", &here) == 0 &&
        ::stat(shells, &there) == 0 && here.st_dev == there.st_dev && here.st_ino == there.st_ino) {
      base = shells;
    } else {
      char cwd[4096];
      if (::getcwd(cwd, sizeof cwd) == nullptr) return "";
      base = cwd;
    }
  }
  if (directory.empty() || directory == ".") return base;
  return base.back() == '/' ? base + directory : base + "/" + directory;
}

// Judges the way to `directory` (from the way `boardWay` took so far) and opens it: 0 with its
// handle and the way taken in `boardWay`, or the host error with `refusal` (empty for none) as
// the reason.
int judgeWay(BoardWay& boardWay, const std::string& directory, int& handle, std::string& refusal) {
  const std::string path = absoluteWay(boardWay, directory);
  if (path.empty()) return errno != 0 ? errno : ENOENT;
  uid_t user = 0;
  UserDatabase users;
  Walks walks(users);
  if (int error = openBoardWay(walks, path, handle, user, refusal); error != 0) return error;
  boardWay = BoardWay{true, path, user};
  return 0;
}

// One data file as the board directory holds it: the entry itself, never what a link names.
struct DataFile {
  std::string name;  // found by the case rule, as the programs will open it
  bool present = false;
  struct stat entry {};
};

DataFile examine(int board, std::string_view fileName) {
  DataFile file;
  // The board's own data files are bare names, which no drive letter maps.
  file.name = resolveHostPath(fileName, DriveMap());
  if (::fstatat(board, file.name.c_str(), &file.entry, AT_SYMLINK_NOFOLLOW) == 0) {
    file.present = true;
    return file;
  }
  if (errno != ENOENT) hostFailure("examine", file.name, errno, HostCall::OpenFile);
  return file;
}

// The user a board acts as, and what makes it so.
struct BoardOwner {
  uid_t user;
  std::string who;
};

// On a board directory of root's, run as root: nothing that another user may change is read
// as root. Gives the other user that owns the data files, if one does.
std::optional<BoardOwner> ownerOfRootsBoard(int board, const struct stat& directory,
                                            std::initializer_list<std::string_view> dataFiles) {
  char cwd[4096];
  const std::string where = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : ".";
  const std::string rootAlone = "run as root, a board of root's must be writable by root alone";
  const bool othersMayAdd = !otherWriters(directory.st_mode).empty();
  // Without the sticky bit they could also rename or remove root's files, so whatever was
  // checked here could be swapped for their own before it is read.
  if (othersMayAdd && (directory.st_mode & S_ISVTX) == 0) {
    refuse("the board directory " + where + " may be written by " +
           otherWriters(directory.st_mode) + " (" + modeWords(directory.st_mode) + "); " +
           rootAlone + ": chmod go-w " + where);
  }
  std::optional<BoardOwner> owner;
  std::string ownerFile;
  for (std::string_view fileName : dataFiles) {
    const DataFile file = examine(board, fileName);
    if (!file.present || file.name != fileName) {
      // A name that is not there exactly could be added under it, or under a case variant that
      // the case rule would find first, between this look and the read.
      if (othersMayAdd) {
        refuse(std::string(fileName) + " is not in the board directory " + where +
               " under that name, and others may add files there (" + modeWords(directory.st_mode) +
               "); run as root, such a board needs both data files under their own names");
      }
      if (!file.present) continue;
    }
    if (S_ISLNK(file.entry.st_mode)) {
      refuse(file.name + " is a symbolic link; run as root, a board of root's reads its data " +
             "files from its own directory only");
    }
    if (othersMayAdd && file.entry.st_nlink > 1) {
      // Another user may have made it: a link to a file of root's keeps root as its owner.
      refuse(file.name + " has " + std::to_string(file.entry.st_nlink) +
             " names, and others may add files to the board directory " + where + " (" +
             modeWords(directory.st_mode) + "); run as root, such a board needs data files of " +
             "one name: copy it to a file of its own");
    }
    if (std::string writers = otherWriters(file.entry.st_mode); !writers.empty()) {
      refuse(file.name + " may be written by " + writers + " (" + modeWords(file.entry.st_mode) +
             "); " + rootAlone + ": chmod go-w " + file.name);
    }
    const uid_t user = file.entry.st_uid;
    if (user == 0) continue;
    if (owner && owner->user != user) {
      refuse(ownerFile + " belongs to " + userWords(owner->user) + " and " + file.name + " to " +
             userWords(user) + "; run as root, a board acts as one user: give both files to one");
    }
    if (owner) continue;
    owner = BoardOwner{user, "user " + std::to_string(user) + ", the owner of " + file.name};
    ownerFile = file.name;
  }
  return owner;
}

// True when the process holds no capability (permitted, effective, inheritable or ambient).
bool holdsNoCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (const __user_cap_data_struct& word : data) {
    if (word.effective != 0 || word.permitted != 0 || word.inheritable != 0) return false;
  }
  for (int capability = 0; capability <= 63; ++capability) {
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0) == 1) return false;
  }
  return true;
}

// Switches the process for good to `user` (described by `who`) and that user's groups: real,
// effective and saved ids, no capability left, and none to be had again (an empty bounding set
// where the process may empty it, and no new privileges through any program it runs).
void becomeUser(uid_t user, const std::string& who) {
  errno = 0;
  const passwd* entry = ::getpwuid(user);
  if (entry == nullptr) {
    // As cron does with a crontab of a user it does not know: no run at all, rather than a
    // guess at the groups to run with.
    refuse("cannot act as " + who + " (not in the user database)", errno);
  }
  const std::string name = entry->pw_name;
  const gid_t group = entry->pw_gid;
  if (::initgroups(name.c_str(), group) != 0) {
    refuse("cannot take the groups of " + name + " (" + who + ")", errno);
  }
  // Without CAP_SETPCAP (a service's narrower set) the bounding set stays as it was given.
  (void)::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
  (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  for (int capability = 0; capability <= 63; ++capability) {
    if (::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1) {
      (void)::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    }
  }
  if (::setresgid(group, group, group) != 0) refuse("cannot act as the group of " + name, errno);
  if (::setresuid(user, user, user) != 0) refuse("cannot act as " + name + " (" + who + ")", errno);
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    refuse("cannot give up new privileges as " + name + " (" + who + ")", errno);
  }
  // Make sure every id changed and no capability is left, and that the way back is closed.
  uid_t ids[3];
  gid_t groups[3];
  if (::getresuid(&ids[0], &ids[1], &ids[2]) != 0 || ids[0] != user || ids[1] != user ||
      ids[2] != user || ::getresgid(&groups[0], &groups[1], &groups[2]) != 0 ||
      groups[0] != group || groups[1] != group || groups[2] != group || !holdsNoCapability() ||
      ::setuid(0) == 0) {
    refuse("could not leave root to act as " + name + " (" + who + ")");
  }
}

}  // namespace

Failure enterBoardDirectory(BoardWay& boardWay, const std::string& directory) {
  if (::geteuid() != 0) {
    if (::chdir(directory.c_str()) == 0) return {};
    return failureOf(errno, HostCall::OpenOnWay, "work in directory");
  }
  if (directory.empty()) return failureOf(ENOENT, HostCall::OpenOnWay, "work in directory");
  int handle = -1;
  std::string refusal;
  if (int error = judgeWay(boardWay, directory, handle, refusal); error != 0) {
    Failure failure = failureOf(error, HostCall::OpenOnWay, "work in directory");
    if (!refusal.empty()) failure.reason = refusal;
    return failure;
  }
  const int error = ::fchdir(handle) == 0 ? 0 : errno;
  ::close(handle);
  if (error == 0) return {};
  boardWay = BoardWay();
  return failureOf(error, HostCall::OpenOnWay, "work in directory");
}

void actAsBoardOwner(const BoardWay& way, std::initializer_list<std::string_view> dataFiles) {
  if (::geteuid() != 0) return;
  // Everything is judged from one handle of the directory the programs work in.
  struct Handle {
    int fd;
    ~Handle() {
      if (fd >= 0) ::close(fd);
    }
  } board{::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (board.fd < 0) hostFailure("open", "the current directory", errno, HostCall::OpenFile);
  struct stat directory {};
  if (::fstat(board.fd, &directory) != 0) {
    hostFailure("examine", "the current directory", errno, HostCall::Read);
  }
  BoardWay boardWay = way;
  if (!boardWay.judged) {
    // The directory it was started in: judged by the way its shell (or cron) took there.
    int handle = -1;
    std::string refusal;
    if (int error = judgeWay(boardWay, ".", handle, refusal); error != 0) {
      if (refusal.empty())
        hostFailure("open", "the way to the current directory", error, HostCall::OpenFile);
      refuse("the way to the current directory is not used: " + refusal);
    }
    struct stat walked {};
    const bool same = ::fstat(handle, &walked) == 0 && walked.st_dev == directory.st_dev &&
                      walked.st_ino == directory.st_ino;
    ::close(handle);
    if (!same) refuse("the current directory moved while the way to it was judged");
  }
  std::optional<BoardOwner> owner;
  if (boardWay.user != 0 && boardWay.user != directory.st_uid) {
    // Whoever may change the way there decides: a link of that user's into another user's
    // directory lends the run no right of that other user's.
    owner =
        BoardOwner{static_cast<uid_t>(boardWay.user),
                   "user " + std::to_string(boardWay.user) +
                       ", who may change the way to the current directory (" + boardWay.path + ")"};
  } else if (directory.st_uid != 0) {
    owner = BoardOwner{directory.st_uid, "user " + std::to_string(directory.st_uid) +
                                             ", the owner of the current directory"};
  } else {
    owner = ownerOfRootsBoard(board.fd, directory, dataFiles);
  }
  if (owner) becomeUser(owner->user, owner->who);
}

}  // namespace wall
