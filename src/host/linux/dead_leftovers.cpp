#include "host/linux/dead_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

#include "host/linux/acting_as.h"
#include "host/linux/version_mark.h"
#include "host/linux/walk_cache_access.h"

namespace wall {
namespace {

bool isTemporaryName(std::string_view name) {
  if (name.size() != 6 + temporaryRandomLength || !name.starts_with(temporaryPrefix)) return false;
  for (char c : name.substr(6)) {
    bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alphanumeric) return false;
  }
  return true;
}

// True when the file open as `fd`, of status `info` (a regular file of this user), bears the
// mark of a new version that nobody else could have given it: the sticky bit of an unnamed one,
// which only its owner may set whoever may write it; or the attribute of a named one, which
// anyone who may write the file may set, so only where no group or other may. On a file system
// that keeps no user attributes, a named one is known by the mode 0600 it was made with.
bool bearsOwnMark(int fd, const struct stat& info) {
  if ((info.st_mode & unnamedMark) != 0) return true;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  char value[markLength + 1];
  ssize_t size = ::fgetxattr(fd, markName, value, sizeof value);
  if (size >= 0) {
    return static_cast<std::size_t>(size) == markLength &&
           std::memcmp(value, markValue, markLength) == 0;
  }
  if (errno == ENOTSUP) return (info.st_mode & 07777) == 0600;
  return false;
}

}  // namespace

SweptDirectories::~SweptDirectories() {
  clear();
}

bool SweptDirectories::firstVisit(dev_t device, ino_t inode) {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_.insert({{device, inode}, -1}).second;
}

void SweptDirectories::hold(dev_t device, ino_t inode, int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  int& held = seen_[{device, inode}];
  if (held >= 0) ::close(held);
  held = fd;
}

bool SweptDirectories::held(dev_t device, ino_t inode) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = seen_.find({device, inode});
  return found != seen_.end() && found->second >= 0;
}

void SweptDirectories::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [directory, fd] : seen_) {
    if (fd >= 0) ::close(fd);
  }
  seen_.clear();
}

namespace {

// Removes the dead leftovers of the directory `directory`, read through `listing` (open on it).
void sweep(Walks& walks, int directory, int listing) noexcept {
  DIR* dir = ::fdopendir(::dup(listing));
  if (!dir) return;
  const uid_t me = walks.user.now();  // the owner of the files this run makes here
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryName(entry->d_name)) continue;
    int fd = ::openat(directory, entry->d_name,
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info, now;
    // Ours (a regular file of this user with no other name, bearing a mark nobody else could
    // have given it) and dead (no writer's lock on it: a named new version's own, which an
    // unnamed one's directory lock stands in for), and still the file of that name when it is
    // removed.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == me &&
        info.st_nlink == 1 && bearsOwnMark(fd, info) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(directory, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == info.st_dev && now.st_ino == info.st_ino) {
      (void)::unlinkat(directory, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// The sweep of `directory` at its first visit by this process since `swept` was cleared; true
// when the process then holds it locked shared.
bool sweepOnce(Walks& walks, int directory, SweptDirectories& swept, bool hold) noexcept {
  struct stat self;
  if (::fstat(directory, &self) != 0) return false;
  if (!swept.firstVisit(self.st_dev, self.st_ino)) {
    return hold && swept.held(self.st_dev, self.st_ino);
  }
  int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  // Taken exclusively, no other process holds it: whatever lies there unlocked is dead. Held by
  // another, it is left for a run that is alone there. A file system that cannot lock a
  // directory has no process hold one: only the files' own locks tell.
  const bool alone = ::flock(listing, LOCK_EX | LOCK_NB) == 0;
  const bool othersHold = !alone && errno == EWOULDBLOCK;
  if (!othersHold) sweep(walks, directory, listing);
  if (hold && (alone || othersHold) && ::flock(listing, LOCK_SH | LOCK_NB) == 0) {
    swept.hold(self.st_dev, self.st_ino, listing);
    return true;
  }
  ::close(listing);
  return false;
}

}  // namespace

bool removeDeadLeftovers(Walks& walks, int directory, SweptDirectories& swept, bool hold) noexcept {
  // A kept directory knows without asking the system again.
  if (WalkCache::Entry* kept =
          walks.kept ? WalkCacheAccess::withHandle(*walks.kept, directory) : nullptr) {
    if (kept->leftoversRemoved) return hold && kept->directoryHeld;
    kept->leftoversRemoved = true;
    kept->directoryHeld = sweepOnce(walks, directory, swept, hold);
    return hold && kept->directoryHeld;
  }
  return sweepOnce(walks, directory, swept, hold);
}

}  // namespace wall
