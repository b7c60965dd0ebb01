// The files of a POSIX host (host/file_host.h), over race_free_walk.h and new_version.h; the
// protocol is in doc/DESIGN.md, "The durability protocol". Two choices of this file: the list is
// committed under an flock of the lock file ".wall-lock" beside it (a file that stays, so the lock
// outlives the rename, as a lock on the list itself would not; the acting user's own, mode 0600, so
// that no other user can take it: list_lock.h); and the check before an append (`checkAppend`)
// makes every check that the commit would (the list may be written, a file-size limit leaves room
// for its content, the lock file is one nobody else could hold), so that its errors come before a
// set is typed. Every path read or written is walked race-free by race_free_walk.h's rules; a
// target that is no regular file is refused (error 5) before it is opened.
#include "host/linux/linux_file_host.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

#include "core/dos_error.h"
#include "host/break_key.h"
#include "host/commit_batch.h"
#include "host/file_host.h"
#include "host/linux/acting_as.h"
#include "host/linux/dead_leftovers.h"
#include "host/linux/host_error.h"
#include "host/linux/host_path.h"
#include "host/linux/list_lock.h"
#include "host/linux/new_version.h"
#include "host/linux/pending_version.h"
#include "host/linux/race_free_walk.h"
#include "host/linux/walk_cache.h"
#include "host/linux/walk_cache_access.h"

namespace wall {
namespace {

// Opens the file to be replaced in `directory`, to check that it may be written. A lease
// another process holds on it makes the open fail at once (EWOULDBLOCK) and asks the holder to
// give it up: asked again for a moment, then given up too (the file is left as it is).
int openOldVersion(int directory, const std::string& name) {
  constexpr int attempts = 50;  // 20 ms apart: a second
  for (int attempt = 1;; ++attempt) {
    int fd = ::openat(directory, name.c_str(),
                      O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd >= 0) return fd;
    const int error = errno;
    if (error != EWOULDBLOCK || attempt == attempts || breakKeyPressed()) {
      errno = error;
      return -1;
    }
    timespec pause{0, 20 * 1000 * 1000};
    (void)::nanosleep(&pause, nullptr);
  }
}

constexpr std::size_t copyBlockSize = 64 * 1024;

// The failure of an open of `path`: a missing last component is 2, a missing directory on the
// way 3.
Failure openFailure(const std::string& path, int hostErrno) {
  Failure failure = failureOf(hostErrno, HostCall::OpenFile, "open");
  if (hostErrno == ENOENT && spelledWhole(path)) {
    struct stat info;
    std::string directory = parentDirectoryOf(path);
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      failure.number = ErrorNumber::PathNotFound;
    }
  }
  return failure;
}

// The failure of a walk to a file to be written.
Failure placeFailure(int hostErrno, std::string operation) {
  return failureOf(hostErrno, hostErrno == EISDIR ? HostCall::OpenFile : HostCall::OpenOnWay,
                   std::move(operation));
}

// A lock file that another user could hold: refused, as a foreign link is.
Failure lockRefused(std::string reason) {
  Failure failure;
  failure.number = ErrorNumber::AccessDenied;
  failure.operation = "lock";
  failure.reason = std::move(reason);
  return failure;
}

// The process's umask, asked once: the programs never change it.
mode_t processUmask() {
  static const mode_t mask = [] {
    mode_t asked = ::umask(022);
    ::umask(asked);
    return asked;
  }();
  return mask;
}

mode_t newFileMode() {
  return static_cast<mode_t>(0644 & ~processUmask());
}

// Whether the directory open as `directory` bears a default ACL: 1, 0 (none, or a file system
// without ACLs), or -1 when it cannot be told.
int askDefaultAcl(int directory) {
  if (::fgetxattr(directory, "system.posix_acl_default", nullptr, 0) >= 0) return 1;
  return errno == ENODATA || errno == ENOTSUP ? 0 : -1;
}

// The same for the directory of `place`: a kept directory's answer holds until its status
// changes (its ctime, which a change of its ACL moves; its status is taken afresh at each use).
int defaultAclOf(Walks& walks, const WritePlace& place) {
  WalkCache::Entry* kept = place.borrowed && walks.kept
                               ? WalkCacheAccess::withHandle(*walks.kept, place.directory)
                               : nullptr;
  // The current directory's status is not taken afresh: asked each time.
  if (kept && kept->prefixes.empty()) kept = nullptr;
  const timespec now = kept ? kept->info.st_ctim : timespec{};
  if (kept && kept->defaultAclAsked && kept->defaultAclChanged.tv_sec == now.tv_sec &&
      kept->defaultAclChanged.tv_nsec == now.tv_nsec) {
    return kept->defaultAcl ? 1 : 0;
  }
  const int answer = askDefaultAcl(place.directory);
  if (kept && answer >= 0) {
    kept->defaultAclAsked = true;
    kept->defaultAcl = answer == 1;
    kept->defaultAclChanged = now;
  }
  return answer;
}

// What the new versions of the run of `walks` learn once, or `own` for walks outside a run.
VersionState& versionStateOr(Walks& walks, VersionState& own) {
  return walks.kept ? walks.kept->versions() : own;
}

// True when reads of regular files of the file system of `fd` (of `device`) take no notice of
// O_NONBLOCK: a local disk's, whose kind is asked once a device.
bool readsIgnoreNonBlocking(Walks& walks, int fd, dev_t device) {
  VersionState own;
  return replacedFileMayBeHeld(fd, device, versionStateOr(walks, own));
}

// Files are opened without blocking, so that a FIFO without a writer or reader cannot hang the
// open; reads and writes then block as usual.
void blockAgain(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// An interrupted call is tried again unless a stop was requested: `honourStop` says whether the
// caller then stops (true) or finishes what it does first (a commit of a whole set).
bool retryAfterInterrupt(bool honourStop) {
  return !(honourStop && breakKeyPressed());
}

// Writes as much of `data` as the file takes; gives the count written, and the host error that
// stopped it in `error` (0 when the file simply took fewer bytes; EINTR for a stop request).
std::size_t writeFully(int fd, const char* data, std::size_t count, int& error, bool honourStop) {
  std::size_t done = 0;
  error = 0;
  while (done < count) {
    // A write that took part of the bytes returns no EINTR, so the request is looked at first.
    if (honourStop && breakKeyPressed()) {
      error = EINTR;
      break;
    }
    ssize_t n = ::write(fd, data + done, count - done);
    if (n < 0 && errno == EINTR && retryAfterInterrupt(honourStop)) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Writes all of `bytes`, or gives the host error why not (ENOSPC when the file system simply
// took fewer bytes: the disk is full).
int writeAll(int fd, std::string_view bytes, bool honourStop) {
  int error = 0;
  if (writeFully(fd, bytes.data(), bytes.size(), error, honourStop) != bytes.size() && error == 0) {
    error = ENOSPC;
  }
  return error;
}

// Reads up to `count` bytes at `offset`, as many as there are; -1 with errno on failure.
ssize_t preadFully(int fd, char* data, std::size_t count, off_t offset, bool honourStop) {
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::pread(fd, data + got, count - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR && retryAfterInterrupt(honourStop)) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Where the content of a list of `length` bytes ends by `end`; `fd` is read at its tail.
int appendPoint(int fd, off_t length, ListEnd end, off_t& point, bool honourStop) {
  const auto search = static_cast<off_t>(end.searchLength);
  off_t tailStart = length > search ? length - search : 0;
  std::string tail(static_cast<std::size_t>(length - tailStart), '\0');
  ssize_t got = preadFully(fd, tail.data(), tail.size(), tailStart, honourStop);
  if (got < 0) return errno;
  tail.resize(static_cast<std::size_t>(got));
  std::size_t mark = tail.find(end.mark);
  point = tailStart + static_cast<off_t>(mark == std::string::npos ? tail.size() : mark);
  return 0;
}

class PosixFileToRead final : public FileToRead {
 public:
  PosixFileToRead(int fd, FileIdentity identity, off_t size)
      : fd_(fd), identity_(identity), size_(size) {}
  ~PosixFileToRead() override { ::close(fd_); }
  PosixFileToRead(const PosixFileToRead&) = delete;
  PosixFileToRead& operator=(const PosixFileToRead&) = delete;

  std::ptrdiff_t read(char* data, std::size_t size, Failure& failure) override {
    if (atEnd_) return 0;
    for (;;) {
      ssize_t n = ::read(fd_, data, size);
      if (n >= 0) {
        // A regular file that gave fewer bytes than asked for, with all it had at the open read,
        // is at its end: the read that would say so is not made.
        read_ += n;
        atEnd_ = n > 0 && static_cast<std::size_t>(n) < size && read_ >= size_;
        return n;
      }
      const int error = errno;
      if (error == EINTR && !breakKeyPressed()) continue;
      failure = failureOf(error, HostCall::Read, "read");
      return -1;
    }
  }

  FileIdentity identity() const override { return identity_; }
  std::string foundAt() const override { return foundAt_; }
  void setFoundAt(std::string path) { foundAt_ = std::move(path); }

 private:
  int fd_;
  std::string foundAt_;    ///< the path the case rule found it at, when not the one asked for
  FileIdentity identity_;  ///< the file's device and inode, as opened
  off_t size_;             ///< its size, as opened
  off_t read_ = 0;         ///< the bytes read so far
  bool atEnd_ = false;
};

// A new version of a regular file, put in place over it at `finish`.
class NewVersionToWrite final : public FileToWrite {
 public:
  NewVersionToWrite(Walks* run, UserDatabase& users, std::string path, WritePlace place,
                    NewVersion& version, OldVersion old, MadeWith made)
      : run_(run),
        users_(users),
        walks_(run, users),
        path_(std::move(path)),
        place_(std::move(place)),
        version_(std::move(version)),
        old_(std::move(old)),
        made_(made) {}
  ~NewVersionToWrite() override { dropNewVersion(version_, place_.directory); }
  NewVersionToWrite(const NewVersionToWrite&) = delete;
  NewVersionToWrite& operator=(const NewVersionToWrite&) = delete;

  std::size_t write(std::string_view bytes, bool honourStop, Failure& failure) override {
    int error = 0;
    std::size_t written = writeFully(version_.fd, bytes.data(), bytes.size(), error, honourStop);
    if (error == 0 && written < bytes.size()) error = ENOSPC;
    if (error != 0) failure = failureOf(error, HostCall::Write, "write");
    return written;
  }

  bool replaces() const override { return true; }
  std::string foundAt() const override { return foundAt_ ? path_ : std::string(); }
  void setFoundAt(std::string path) {
    path_ = std::move(path);
    foundAt_ = true;
  }

  Failure finish(bool, CommitBatch* batch) override {
    ActingAs acting((*walks_).user, place_.actAs);
    if (!acting.ok()) return failureOf(EACCES, HostCall::Write, "write");
    if (int failed = handOn(version_, old_, newFileMode(), made_); failed != 0) {
      return failureOf(failed, HostCall::Write, "write");
    }
    if (batch) {
      FileIdentity replaced;
      if (old_.exists) {
        replaced = {static_cast<std::uint64_t>(old_.info.st_dev),
                    static_cast<std::uint64_t>(old_.info.st_ino)};
      }
      batch->add(pendingVersion(run_, users_, place_, version_, replaced), std::move(path_));
      return {};
    }
    bool naming = false;
    VersionState own;
    if (int failed = commitNewVersion(version_, place_.directory, place_.name, naming,
                                      versionStateOr(*walks_, own));
        failed != 0) {
      return failureOf(failed, naming ? HostCall::CreateEntry : HostCall::Write,
                       naming ? "put in place" : "write");
    }
    if (place_.borrowed) {
      noteEntryCreatedOn(*walks_, place_.device, place_.inode, place_.name);
    } else {
      noteEntryCreatedIn(*walks_, place_.directory, place_.name);
    }
    return {};
  }

 private:
  Walks* run_;  ///< the walks of its run, which outlive it; null: made outside a run
  UserDatabase& users_;
  FileWalks walks_;
  std::string path_;
  bool foundAt_ = false;  ///< `path_` is the case rule's, not the one asked for
  WritePlace place_;
  NewVersion version_;
  OldVersion old_;
  MadeWith made_;  ///< what the new version was made with
};

static_assert(directoriesKeptForRun == WalkCache::maxDirectories);

}  // namespace

// The Linux host's files, shared by the runs of one program (linux_file_host.h): each call of
// its own walks with fresh walks of the call's; the same calls with a run's walks serve RunFiles.
class LinuxFileHost final : public FileHost {
 public:
  KeptForRun keepForRun() override { return std::make_unique<RunFiles>(*this); }

  std::unique_ptr<BatchShare> batchShare(std::size_t wanted) override {
    return linuxBatchShare(wanted);
  }

  std::string resolve(std::string_view stored, const DriveMap& drives) override {
    return resolve(nullptr, stored, drives);
  }

  // Each call of the FileHost with the walks of the caller's run (`run`; null: fresh walks of the
  // call's own, which keep nothing).
  std::string resolve(Walks* run, std::string_view stored, const DriveMap& drives) {
    Walks fresh(users_);
    return resolveHostPath(run ? *run : fresh, stored, drives);
  }

  std::string resolveToOpen(std::string_view stored, const DriveMap& drives) override {
    return resolveToOpen(nullptr, stored, drives);
  }

  std::string resolveToOpen(Walks* run, std::string_view stored, const DriveMap& drives) {
    Walks fresh(users_);
    return resolveHostPathToOpen(run ? *run : fresh, stored, drives);
  }

  std::unique_ptr<FileToRead> openToRead(const std::string& path, Failure& failure) override {
    return openToRead(nullptr, path, failure);
  }

  std::unique_ptr<FileToRead> openToRead(Walks* run, const std::string& path, Failure& failure) {
    Walks fresh(users_);
    Walks& walks = run ? *run : fresh;
    std::string refusal;
    if (std::unique_ptr<FileToRead> file = openFound(walks, path, failure, refusal)) return file;
    const int error = errno;
    if (error == 0) return nullptr;  // no regular file: described
    if (error == ENOENT && refusal.empty()) {
      // The exact name names nothing: the case rule's answer, if it has one, is opened instead;
      // a name the run kept that has gone since is looked up again.
      for (bool checked : {false, true}) {
        // An unchecked answer may be the very name the open found gone: asked again, checked.
        std::optional<std::string> match = caseRuleMatchOf(walks, path, checked);
        if (!match) continue;
        if (std::unique_ptr<FileToRead> file = openFound(walks, *match, failure, refusal)) {
          static_cast<PosixFileToRead&>(*file).setFoundAt(std::move(*match));
          return file;
        }
        const int matchError = errno;
        if (matchError != ENOENT || !refusal.empty()) {
          if (matchError != 0) describeOpenFailure(*match, matchError, std::move(refusal), failure);
          failure.file = std::move(*match);
          return nullptr;
        }
      }
    }
    describeOpenFailure(path, error, std::move(refusal), failure);
    return nullptr;
  }

 private:
  // The failure of an open of `path` that failed with `error`, with the walk's refusal if any.
  static void describeOpenFailure(const std::string& path, int error, std::string refusal,
                                  Failure& failure) {
    failure = openFailure(path, error);
    if (!refusal.empty())
      failure.reason = std::move(refusal);
    else if (!spelledWhole(path))
      failure.reason = std::string(notSpelledWhole);
  }

  // openToRead of `path` as it is spelled. An open that fails leaves its host error in errno
  // and the walk's refusal, if any, in `refusal`, for the caller to describe (`failure` is
  // left alone); a file that is no regular file is described in `failure`, with errno 0.
  std::unique_ptr<FileToRead> openFound(Walks& walks, const std::string& path, Failure& failure,
                                        std::string& refusal) {
    refusal.clear();
    struct stat info;
    int fd = wall::openToRead(walks, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, &refusal,
                              &info);
    if (fd < 0) return nullptr;
    // Only a regular file is read: a FIFO, device, socket or directory could block or never end.
    // The status is the one the open took of the file it opened.
    if (!S_ISREG(info.st_mode)) {
      failure = S_ISDIR(info.st_mode) ? failureOf(EISDIR, HostCall::OpenFile, "open")
                                      : notRegularFile("open");
      failure.number = ErrorNumber::AccessDenied;
      ::close(fd);
      errno = 0;
      return nullptr;
    }
    // O_NONBLOCK changes nothing for a regular file's reads on a local disk; only where the file
    // system may say otherwise is it taken off.
    if (!readsIgnoreNonBlocking(walks, fd, info.st_dev)) blockAgain(fd);
    return std::make_unique<PosixFileToRead>(fd,
                                             FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                                          static_cast<std::uint64_t>(info.st_ino)},
                                             info.st_size);
  }

 public:
  bool isLink(const std::string& path) override {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }

  std::unique_ptr<FileToWrite> create(const std::string& path, Failure& failure) override {
    return create(nullptr, path, failure);
  }

  std::unique_ptr<FileToWrite> create(Walks* run, const std::string& path, Failure& failure) {
    Walks fresh(users_);
    Walks& walks = run ? *run : fresh;
    WritePlace place;
    if (int error = findWritePlace(walks, path, place); error != 0) {
      failure = placeFailure(error, "create");
      if (!place.refusal.empty()) failure.reason = std::move(place.refusal);
      return nullptr;
    }
    // A target that is no regular file (a FIFO, a device) is never opened, so nothing can block
    // on it or write into it. A kept directory's walk has just looked at it.
    struct stat target;
    bool targetExists = false;
    {
      ActingAs acting(walks.user, place.actAs);
      if (!acting.ok()) {
        failure = failureOf(EACCES, HostCall::OpenFile, "create");
        return nullptr;
      }
      targetExists = place.nameLooked ? (target = place.nameInfo, place.nameExists)
                                      : ::fstatat(place.directory, place.name.c_str(), &target,
                                                  AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (!targetExists) {
      // The exact name names nothing: the file the case rule gives, if any, is replaced.
      if (std::optional<std::string> match = caseRuleMatchOf(walks, path)) {
        std::unique_ptr<FileToWrite> made = create(run, *match, failure);
        if (made) {
          static_cast<NewVersionToWrite&>(*made).setFoundAt(*match);
        } else if (failure.file.empty()) {
          failure.file = std::move(*match);
        }
        return made;
      }
    }
    return createAt(run, walks, path, place, targetExists, target, failure);
  }

 private:
  // create at the place found for `path`, whose target's status is `target` when it exists,
  // with the walks of the caller's run (`run`, null for none: `walks` are then the call's own).
  std::unique_ptr<FileToWrite> createAt(Walks* run, Walks& walks, const std::string& path,
                                        WritePlace& place, bool targetExists, struct stat& target,
                                        Failure& failure) {
    ActingAs acting(walks.user, place.actAs);
    if (!acting.ok()) {
      failure = failureOf(EACCES, HostCall::OpenFile, "create");
      return nullptr;
    }
    if (targetExists && !S_ISREG(target.st_mode)) {
      failure = notRegularFile("replace");
      return nullptr;
    }
    // A file that may not be written is not replaced either: check without changing it.
    OldVersion old;
    int probe = openOldVersion(place.directory, place.name);
    if (probe >= 0) {
      // The old file's status, read once: its kind here, its owner and mode for the new one.
      readOldVersion(probe, old);
      if (!old.exists) {
        int error = errno;
        ::close(probe);
        failure = failureOf(error, HostCall::OpenFile, "replace");
        return nullptr;
      }
      // Swapped for another since it was looked at: judged again, never written into.
      if (!S_ISREG(old.info.st_mode)) {
        ::close(probe);
        failure = notRegularFile("replace");
        return nullptr;
      }
      if (std::string refused = refusalOfOpened(walks, place, path, old.info); !refused.empty()) {
        ::close(probe);
        failure = failureOf(EACCES, HostCall::OpenFile, "replace");
        failure.reason = std::move(refused);
        return nullptr;
      }
      VersionState own;
      if (!replacedFileMayBeHeld(probe, old.info.st_dev, versionStateOr(walks, own))) {
        ::close(std::exchange(probe, -1));
      }
    } else if (int error = errno; error == EWOULDBLOCK) {
      failure = failureOf(error, HostCall::OpenFile, "replace");
      failure.held = true;
      failure.reason = "another process holds a lease on it and did not give it up in time";
      return nullptr;
    } else if (error != ENOENT) {
      // A FIFO or device swapped in since the look (ENXIO: no reader) is refused as one.
      if (::fstatat(place.directory, place.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
          !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode) && !S_ISLNK(target.st_mode)) {
        failure = notRegularFile("replace");
        return nullptr;
      }
      failure = failureOf(error, error == ELOOP ? HostCall::OpenOnWay : HostCall::OpenFile,
                          error == EISDIR ? "create" : "replace");
      return nullptr;
    }

    // A run holds the directory while its new versions are named there.
    const bool held = removeDeadLeftovers(walks, place.directory, swept_, run != nullptr);
    NewVersion version;
    version.replacedFd = probe;
    version.directoryHeld = held;
    VersionState own;
    VersionState& state = versionStateOr(walks, own);
    // Made with the mode it is to have where nothing else decides it (no default ACL, a umask
    // that leaves it whole), so that handing on need not change it; and told what it was made
    // with, so that handing on gives it only what it lacks.
    const mode_t wanted = old.exists ? old.info.st_mode & 0777 : newFileMode();
    const bool local = replacedFileMayBeHeld(place.directory, place.directoryInfo.st_dev, state);
    const int defaultAcl = local ? defaultAclOf(walks, place) : -1;
    const mode_t mask = processUmask();
    const mode_t unnamedMode = defaultAcl == 0 && (wanted & mask) == 0 ? wanted : 0600;
    if (int error = startNewVersion(place.directory, version, state, unnamedMode); error != 0) {
      failure = failureOf(error, HostCall::CreateEntry, "create");
      return nullptr;
    }
    // Within an ActingAs that switched, the group a new file gets is the switched user's.
    const gid_t group =
        !walks.user.switched() && walks.kept ? walks.kept->fileGroup() : static_cast<gid_t>(-1);
    MadeWith made = madeWith(version, local, place.directoryInfo, defaultAcl, walks.user.now(),
                             group, mask, unnamedMode);
    return std::make_unique<NewVersionToWrite>(run, users_, path, std::move(place), version,
                                               std::move(old), made);
  }

 public:
  Failure checkAppend(const std::string& path, bool existing, ListEnd end) override {
    return checkAppend(nullptr, path, existing, end);
  }

  Failure checkAppend(Walks* run, const std::string& path, bool existing, ListEnd end) {
    Walks fresh(users_);
    Walks& walks = run ? *run : fresh;
    WritePlace place;
    if (int error = findWritePlace(walks, path, place); error != 0) {
      Failure failure = placeFailure(error, existing ? "open" : "create");
      if (!place.refusal.empty()) failure.reason = std::move(place.refusal);
      return failure;
    }
    ActingAs acting(walks.user, place.actAs);
    if (!acting.ok()) return failureOf(EACCES, HostCall::OpenFile, existing ? "open" : "create");
    // A lock file that another user could hold fails before a set is typed, too.
    auto lockFileFailure = [&place]() -> Failure {
      std::string refusal = listLockRefusal(place.directory);
      return refusal.empty() ? Failure{} : lockRefused(std::move(refusal));
    };
    if (!existing) {
      // The checks a creation makes by creating: the directory must take the new file.
      if (::faccessat(place.directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return failureOf(errno, HostCall::CreateEntry, "create");
      }
      return lockFileFailure();
    }
    // The commit locks and syncs the list's directory: one it may not read fails now, before a
    // set is typed.
    if (place.reopenError != 0) {
      return failureOf(place.reopenError, HostCall::OpenOnWay, "lock the directory of");
    }
    int fd = ::openat(place.directory, place.name.c_str(),
                      O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return openFailure(path, errno);
    struct stat info;
    int statError = ::fstat(fd, &info) != 0 ? errno : 0;
    off_t point = 0;
    int readError = statError == 0 && S_ISREG(info.st_mode)
                        ? appendPoint(fd, info.st_size, end, point, true)
                        : 0;
    ::close(fd);
    if (statError != 0) return failureOf(statError, HostCall::Read, "open");
    if (!S_ISREG(info.st_mode)) return notRegularFile("add to");
    if (readError != 0) return failureOf(readError, HostCall::Read, "read");
    // The commit writes a new list beside this one, so the directory must take new files.
    if (::faccessat(place.directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
      Failure failure = failureOf(errno, HostCall::OpenFile, "add to");
      failure.reason += " (the directory takes no new file)";
      return failure;
    }
    // A file-size limit at or below the mark's place leaves no room for the list's own content:
    // every commit would fail, so the open fails now, with the file untouched.
    rlimit limit{};
    if (point < info.st_size && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= static_cast<rlim_t>(point)) {
      Failure failure = failureOf(EFBIG, HostCall::Write, "add to");
      failure.number = ErrorNumber::DiskWriteError;
      failure.reason += " (the file-size limit)";
      return failure;
    }
    return lockFileFailure();
  }

  Failure commitAppend(const std::string& path, std::string_view bytes, ListEnd end,
                       const std::function<void()>& waiting) override {
    return commitAppend(nullptr, path, bytes, end, waiting);
  }

  Failure commitAppend(Walks* run, const std::string& path, std::string_view bytes, ListEnd end,
                       const std::function<void()>& waiting) {
    Walks fresh(users_);
    return commitLocked(
        run ? *run : fresh, path, end, waiting, [bytes](int current, off_t keepLength, int out) {
          // The old content up to its append point, then the new bytes.
          std::string chunk(current >= 0 && keepLength > 0 ? copyBlockSize : 0, '\0');
          for (off_t at = 0; at < keepLength;) {
            std::size_t want =
                static_cast<std::size_t>(keepLength - at < static_cast<off_t>(chunk.size())
                                             ? keepLength - at
                                             : static_cast<off_t>(chunk.size()));
            ssize_t got = preadFully(current, chunk.data(), want, at, false);
            if (got < 0) return failureOf(errno, HostCall::Read, "write");
            if (got == 0) break;  // cut shorter by hand meanwhile: what is there is kept
            if (int error = writeAll(
                    out, std::string_view(chunk.data(), static_cast<std::size_t>(got)), false)) {
              return failureOf(error, HostCall::Write, "write");
            }
            at += got;
          }
          if (int error = writeAll(out, bytes, false))
            return failureOf(error, HostCall::Write, "write");
          return Failure{};
        });
  }

  Failure commitRewrite(const std::string& path, ListEnd end, const ListRewrite& rewrite,
                        const std::function<void()>& waiting) override {
    return commitRewrite(nullptr, path, end, rewrite, waiting);
  }

  Failure commitRewrite(Walks* run, const std::string& path, ListEnd end,
                        const ListRewrite& rewrite, const std::function<void()>& waiting) {
    Walks fresh(users_);
    return commitLocked(run ? *run : fresh, path, end, waiting,
                        [&rewrite](int current, off_t keepLength, int out) -> Failure {
                          std::string content(static_cast<std::size_t>(keepLength), '\0');
                          if (current >= 0 && keepLength > 0) {
                            ssize_t got =
                                preadFully(current, content.data(), content.size(), 0, false);
                            if (got < 0) return failureOf(errno, HostCall::Read, "write");
                            content.resize(static_cast<std::size_t>(got));
                          }
                          std::string next;
                          if (Failure refused = rewrite(content, current >= 0, next)) {
                            return refused;
                          }
                          if (int error = writeAll(out, next, false)) {
                            return failureOf(error, HostCall::Write, "write");
                          }
                          return Failure{};
                        });
  }

 private:
  // Under the list's lock, a new version of the list at `path`, written by
  // `write(current, keepLength, out)` (the list as it is now, -1 when there is none, its
  // content's length up to `end`, and the new version), is put in place durably; a failure of
  // `write` leaves the list as it was.
  template <class Write>
  Failure commitLocked(Walks& walks, const std::string& path, ListEnd end,
                       const std::function<void()>& waiting, Write write) {
    WritePlace place;
    if (int error = findWritePlace(walks, path, place); error != 0) {
      Failure failure = placeFailure(error, "write");
      if (!place.refusal.empty()) failure.reason = std::move(place.refusal);
      return failure;
    }
    ActingAs acting(walks.user, place.actAs);
    if (!acting.ok()) return failureOf(EACCES, HostCall::OpenFile, "write");
    // A directory that cannot be opened for reading cannot be locked or synced: two sessions
    // could each commit over the other, and the new name might not last a power cut.
    if (place.reopenError != 0) {
      return failureOf(place.reopenError, HostCall::OpenOnWay, "write");
    }
    ListLock lock(place.directory);
    if (!lock.refusal().empty()) return lockRefused(lock.refusal());
    if (lock.error() != 0) return failureOf(lock.error(), HostCall::CreateEntry, "put in place");
    int held = lock.hold(false);
    if (held == EWOULDBLOCK) {
      // Another session commits: the caller says so, and the wait yields to a stop request,
      // leaving the list as it was.
      if (waiting) waiting();
      held = lock.hold(true);
    }
    if (held == EINTR) {
      Failure failure;
      failure.operation = "put in place";
      failure.reason = "stopped while waiting for another session's commit";
      failure.stopRequested = true;
      return failure;
    }
    if (held != 0) return failureOf(held, HostCall::CreateEntry, "put in place");
    removeDeadLeftovers(walks, place.directory, swept_, false);

    // The list as it is now: another session may have committed since the open.
    OldVersion old;
    off_t keepLength = 0;
    int current = ::openat(place.directory, place.name.c_str(),
                           O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (current < 0 && errno != ENOENT) return failureOf(errno, HostCall::OpenFile, "write");
    if (current >= 0) {
      readOldVersion(current, old);
      int error = !old.exists ? errno
                  : !S_ISREG(old.info.st_mode)
                      ? EACCES
                      : appendPoint(current, old.info.st_size, end, keepLength, false);
      if (error != 0) {
        ::close(current);
        return failureOf(error, HostCall::Read, "write");
      }
    }

    NewVersion version;
    VersionState own;
    VersionState& state = versionStateOr(walks, own);
    if (int error = startNewVersion(place.directory, version, state); error != 0) {
      if (current >= 0) ::close(current);
      return failureOf(error, HostCall::Write, "write");
    }
    Failure written = write(current, keepLength, version.fd);
    if (current >= 0) ::close(current);
    if (written) {
      dropNewVersion(version, place.directory);
      return written;
    }
    if (int error = handOn(version, old, newFileMode()); error != 0) {
      dropNewVersion(version, place.directory);
      return failureOf(error, HostCall::Write, "write");
    }
    bool naming = false;
    if (int failed = commitNewVersion(version, place.directory, place.name, naming, state);
        failed != 0) {
      return failureOf(failed, naming ? HostCall::CreateEntry : HostCall::Write,
                       naming ? "put in place" : "write");
    }
    return {};
  }

  friend class RunFiles;
  UserDatabase users_;      ///< the user database's answers, kept for every run of the host
  SweptDirectories swept_;  ///< the directories whose leftovers this run removed
  std::mutex runsMutex_;    ///< over `runs_` and the clearing of `swept_` it decides
  int runs_ = 0;            ///< the runs whose files live
};

RunFiles::RunFiles(FileHost& host, std::size_t namesBudget)
    : host_(static_cast<LinuxFileHost&>(host)), names_(namesBudget), walks_(host_.users_) {
  walks_.names = &names_;
  walks_.kept = &kept_;
  // Whose files the run makes, asked once, outside any ActingAs.
  walks_.user.learnRunsUser();
  std::lock_guard<std::mutex> counting(host_.runsMutex_);
  if (host_.runs_++ == 0) host_.swept_.clear();
}

RunFiles::~RunFiles() {
  // The last run gives up the directories its runs held: every new version made under their
  // locks is named or gone by now.
  std::lock_guard<std::mutex> counting(host_.runsMutex_);
  if (--host_.runs_ == 0) host_.swept_.clear();
}

KeptForRun RunFiles::keepForRun() {
  return host_.keepForRun();
}

std::unique_ptr<BatchShare> RunFiles::batchShare(std::size_t wanted) {
  return host_.batchShare(wanted);
}

std::string RunFiles::resolve(std::string_view stored, const DriveMap& drives) {
  return host_.resolve(&walks_, stored, drives);
}

std::string RunFiles::resolveToOpen(std::string_view stored, const DriveMap& drives) {
  return host_.resolveToOpen(&walks_, stored, drives);
}

std::unique_ptr<FileToRead> RunFiles::openToRead(const std::string& path, Failure& failure) {
  return host_.openToRead(&walks_, path, failure);
}

bool RunFiles::isLink(const std::string& path) {
  return host_.isLink(path);
}

std::unique_ptr<FileToWrite> RunFiles::create(const std::string& path, Failure& failure) {
  return host_.create(&walks_, path, failure);
}

Failure RunFiles::checkAppend(const std::string& path, bool existing, ListEnd end) {
  return host_.checkAppend(&walks_, path, existing, end);
}

Failure RunFiles::commitAppend(const std::string& path, std::string_view bytes, ListEnd end,
                               const std::function<void()>& waiting) {
  return host_.commitAppend(&walks_, path, bytes, end, waiting);
}

Failure RunFiles::commitRewrite(const std::string& path, ListEnd end, const ListRewrite& rewrite,
                                const std::function<void()>& waiting) {
  return host_.commitRewrite(&walks_, path, end, rewrite, waiting);
}

std::unique_ptr<FileHost> hostsOwnFiles() {
  return std::make_unique<LinuxFileHost>();
}

}  // namespace wall
