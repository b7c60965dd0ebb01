#include "host/privileges.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "core/source_place.h"
#include "host/linux/host_error.h"
#include "host/linux/host_path.h"
#include "host/linux/mode_words.h"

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

// One data file as the board directory holds it: the entry itself, never what a link names.
struct DataFile {
  std::string name;  // found by the case rule, as the programs will open it
  bool present = false;
  struct stat entry {};
};

DataFile examine(int board, std::string_view fileName) {
  DataFile file;
  file.name = resolveHostPath(fileName);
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

// Switches the process for good to `user` (described by `who`) and that user's groups.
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
  if (::setgid(group) != 0) refuse("cannot act as the group of " + name, errno);
  if (::setuid(user) != 0) refuse("cannot act as " + name + " (" + who + ")", errno);
  // Root's setuid changes the real, effective and saved user at once; make sure it did, and that
  // the way back is closed.
  if (::getuid() != user || ::geteuid() != user || ::getgid() != group || ::getegid() != group ||
      ::setuid(0) == 0) {
    refuse("could not leave root to act as " + name + " (" + who + ")");
  }
}

}  // namespace

void actAsBoardOwner(std::initializer_list<std::string_view> dataFiles) {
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
  std::optional<BoardOwner> owner;
  if (directory.st_uid != 0) {
    owner = BoardOwner{directory.st_uid, "user " + std::to_string(directory.st_uid) +
                                             ", the owner of the current directory"};
  } else {
    owner = ownerOfRootsBoard(board.fd, directory, dataFiles);
  }
  if (owner) becomeUser(owner->user, owner->who);
}

}  // namespace wall
