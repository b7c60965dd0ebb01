// The files of a POSIX host. How a file open for writing keeps what was there (see also
// host_file.h):
//
// - A created file (an installed screen, "Wallspin.cfg") is written to a new version beside the
//   target, unnamed where the file system allows (O_TMPFILE). At `finish` it gets the old file's
//   owner, mode (less setuid, setgid, sticky) and ACL, is synced, named and renamed over the
//   target, and the directory is synced: at every instant, power cut included, the target is
//   whole old or whole new. A stop before that drops the new version.
// - An appended file (the screen-set list) is never written in place. What is written waits in
//   the caller's memory until the commit: then, under an exclusive flock of the list's directory
//   (which outlives the rename, as a lock on the list itself would not), the list is read as it
//   is now, another session's commit included; its content up to its end and then the new bytes
//   are written to a new version, which replaces the list as a created file does. The lock is
//   held only for the commit, so a session left open blocks nobody; readers never lock, since
//   the rename shows them either list whole. The check before (`checkAppend`) makes every check
//   that the commit would (the list may be written, a file-size limit leaves room for its
//   content), so that its errors come before a set is typed.
// - Every path written is walked race-free from directory handles, following only the links of
//   the effective user or root.
#include "host/file_host.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/dos_error.h"
#include "host/posix/host_error.h"
#include "host/break_key.h"
#include "host/commit_batch.h"
#include "host/posix/host_file.h"
#include "host/posix/host_path.h"

namespace wall {
namespace {

constexpr std::size_t copyBlockSize = 64 * 1024;

HostFailure failureOf(int hostErrno, HostCall call, std::string operation) {
  HostFailure failure;
  failure.number = dosErrorFromHost(hostErrno, call);
  failure.operation = std::move(operation);
  failure.reason = std::strerror(hostErrno);
  failure.naming = call == HostCall::CreateEntry;
  failure.stopRequested = hostErrno == EINTR && breakKeyPressed();
  return failure;
}

// The failure of an open of `path`: a missing last component is 2, a missing directory on the
// way 3.
HostFailure openFailure(const std::string& path, int hostErrno) {
  HostFailure failure = failureOf(hostErrno, HostCall::OpenFile, "open");
  if (hostErrno == ENOENT) {
    struct stat info;
    std::string directory = parentDirectoryOf(path);
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      failure.number = DosError::PathNotFound;
    }
  }
  return failure;
}

// The failure of a walk to a file to be written.
HostFailure placeFailure(int hostErrno, std::string operation) {
  return failureOf(hostErrno, hostErrno == EISDIR ? HostCall::OpenFile : HostCall::OpenOnWay,
                   std::move(operation));
}

HostFailure notRegular(std::string operation) {
  HostFailure failure;
  failure.number = DosError::AccessDenied;
  failure.operation = std::move(operation);
  failure.reason = "not a regular file";
  return failure;
}

mode_t newFileMode() {
  static const mode_t mode = [] {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0644 & ~mask);
  }();
  return mode;
}

// Files are opened without blocking, so that a FIFO without a writer or reader cannot hang the
// open; reads and writes then block as usual.
void blockAgain(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// An interrupted call is tried again unless a stop was requested: `honourStop` says whether the
// caller then stops (true) or finishes what it does first (a commit of a whole set).
bool retryAfterInterrupt(bool honourStop) { return !(honourStop && breakKeyPressed()); }

// Writes as much of `data` as the file takes; gives the count written, and the host error that
// stopped it in `error` (0 when the file simply took fewer bytes; EINTR for a stop request).
std::size_t writeFully(int fd, const char* data, std::size_t count, int& error,
                       bool honourStop) {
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
  if (writeFully(fd, bytes.data(), bytes.size(), error, honourStop) != bytes.size() &&
      error == 0) {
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
  PosixFileToRead(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}
  ~PosixFileToRead() override { ::close(fd_); }
  PosixFileToRead(const PosixFileToRead&) = delete;
  PosixFileToRead& operator=(const PosixFileToRead&) = delete;

  std::ptrdiff_t read(char* data, std::size_t size, HostFailure& failure) override {
    for (;;) {
      ssize_t n = ::read(fd_, data, size);
      if (n >= 0) return n;
      const int error = errno;
      if (error == EINTR && !breakKeyPressed()) continue;
      failure = failureOf(error, HostCall::Read, "read");
      return -1;
    }
  }

  FileIdentity identity() const override { return identity_; }

 private:
  int fd_;
  FileIdentity identity_;  ///< the file's device and inode, as opened
};

// A target that is no regular file (a device or FIFO) has no directory entry to replace: it is
// written in place.
class DirectFileToWrite final : public FileToWrite {
 public:
  explicit DirectFileToWrite(int fd) : fd_(fd) {}
  ~DirectFileToWrite() override {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectFileToWrite(const DirectFileToWrite&) = delete;
  DirectFileToWrite& operator=(const DirectFileToWrite&) = delete;

  std::size_t write(std::string_view bytes, bool honourStop, HostFailure& failure) override {
    int error = 0;
    std::size_t written = writeFully(fd_, bytes.data(), bytes.size(), error, honourStop);
    if (error == 0 && written < bytes.size()) error = ENOSPC;
    if (error != 0) failure = failureOf(error, HostCall::Write, "write");
    return written;
  }

  bool replaces() const override { return false; }

  HostFailure finish(bool, CommitBatch*) override {
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) return failureOf(errno, HostCall::Write, "write");
    return {};
  }

 private:
  int fd_;
};

// A new version of a regular file, put in place over it at `finish`.
class NewVersionToWrite final : public FileToWrite {
 public:
  NewVersionToWrite(std::string path, WritePlace place, NewVersion& version, OldVersion old)
      : path_(std::move(path)), place_(std::move(place)), old_(std::move(old)) {
    version_.fd = std::exchange(version.fd, -1);
    version_.temporaryName = std::move(version.temporaryName);
    version_.replacedFd = std::exchange(version.replacedFd, -1);
  }
  ~NewVersionToWrite() override { dropNewVersion(version_, place_.directory); }
  NewVersionToWrite(const NewVersionToWrite&) = delete;
  NewVersionToWrite& operator=(const NewVersionToWrite&) = delete;

  std::size_t write(std::string_view bytes, bool honourStop, HostFailure& failure) override {
    int error = 0;
    std::size_t written = writeFully(version_.fd, bytes.data(), bytes.size(), error, honourStop);
    if (error == 0 && written < bytes.size()) error = ENOSPC;
    if (error != 0) failure = failureOf(error, HostCall::Write, "write");
    return written;
  }

  bool replaces() const override { return true; }

  HostFailure finish(bool, CommitBatch* batch) override {
    if (int failed = handOn(version_.fd, old_, newFileMode()); failed != 0) {
      return failureOf(failed, HostCall::Write, "write");
    }
    if (batch) {
      FileIdentity replaced;
      if (old_.exists) {
        replaced = {static_cast<std::uint64_t>(old_.info.st_dev),
                    static_cast<std::uint64_t>(old_.info.st_ino)};
      }
      batch->add(place_, version_, std::move(path_), replaced);
      return {};
    }
    bool naming = false;
    if (int failed = commitNewVersion(version_, place_.directory, place_.name, naming);
        failed != 0) {
      return failureOf(failed, naming ? HostCall::CreateEntry : HostCall::Write,
                       naming ? "put in place" : "write");
    }
    noteEntryCreatedIn(place_.directory, place_.name);
    return {};
  }

 private:
  std::string path_;
  WritePlace place_;
  NewVersion version_;
  OldVersion old_;
};

class PosixFileHost final : public FileHost {
 public:
  std::string resolve(std::string_view stored) override { return resolveHostPath(stored); }

  std::unique_ptr<FileToRead> openToRead(const std::string& path,
                                         HostFailure& failure) override {
    int fd = wall::openToRead(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      failure = openFailure(path, errno);
      return nullptr;
    }
    // Only a regular file is read: a FIFO, device, socket or directory could block or never end.
    struct stat info;
    if (int failed = ::fstat(fd, &info); failed != 0 || !S_ISREG(info.st_mode)) {
      failure = failed != 0             ? failureOf(errno, HostCall::OpenFile, "open")
                : S_ISDIR(info.st_mode) ? failureOf(EISDIR, HostCall::OpenFile, "open")
                                        : notRegular("open");
      failure.number = DosError::AccessDenied;
      ::close(fd);
      return nullptr;
    }
    blockAgain(fd);
    return std::make_unique<PosixFileToRead>(
        fd, FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                         static_cast<std::uint64_t>(info.st_ino)});
  }

  bool isLink(const std::string& path) override {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }

  std::unique_ptr<FileToWrite> create(const std::string& path, HostFailure& failure) override {
    WritePlace place;
    if (int error = findWritePlace(path, place); error != 0) {
      failure = placeFailure(error, "create");
      return nullptr;
    }
    // A file that may not be written is not replaced either: check without changing it.
    OldVersion old;
    int probe = ::openat(place.directory, place.name.c_str(),
                         O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (probe >= 0) {
      // The old file's status, read once: its kind here, its owner and mode for the new one.
      readOldVersion(probe, old);
      if (!old.exists) {
        int error = errno;
        ::close(probe);
        failure = failureOf(error, HostCall::OpenFile, "replace");
        return nullptr;
      }
      if (!S_ISREG(old.info.st_mode)) {
        blockAgain(probe);
        return std::make_unique<DirectFileToWrite>(probe);
      }
      if (!replacedFileMayBeHeld(probe)) ::close(std::exchange(probe, -1));
    } else if (int error = errno; error != ENOENT) {
      failure = failureOf(error, error == ELOOP ? HostCall::OpenOnWay : HostCall::OpenFile,
                          error == EISDIR ? "create" : "replace");
      return nullptr;
    }

    removeDeadLeftovers(place.directory);
    NewVersion version;
    version.replacedFd = probe;
    if (int error = startNewVersion(place.directory, version); error != 0) {
      failure = failureOf(error, HostCall::CreateEntry, "create");
      return nullptr;
    }
    return std::make_unique<NewVersionToWrite>(path, std::move(place), version, std::move(old));
  }

  HostFailure checkAppend(const std::string& path, bool existing, ListEnd end) override {
    WritePlace place;
    if (int error = findWritePlace(path, place); error != 0) {
      return placeFailure(error, existing ? "open" : "create");
    }
    if (!existing) {
      // The checks a creation makes by creating: the directory must take the new file.
      if (::faccessat(place.directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return failureOf(errno, HostCall::CreateEntry, "create");
      }
      return {};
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
    if (!S_ISREG(info.st_mode)) return notRegular("add to");
    if (readError != 0) return failureOf(readError, HostCall::Read, "read");
    // The commit writes a new list beside this one, so the directory must take new files.
    if (::faccessat(place.directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
      HostFailure failure = failureOf(errno, HostCall::OpenFile, "add to");
      failure.reason += " (the directory takes no new file)";
      return failure;
    }
    // A file-size limit at or below the mark's place leaves no room for the list's own content:
    // every commit would fail, so the open fails now, with the file untouched.
    rlimit limit{};
    if (point < info.st_size && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= static_cast<rlim_t>(point)) {
      HostFailure failure = failureOf(EFBIG, HostCall::Write, "add to");
      failure.number = DosError::DiskWriteError;
      failure.reason += " (the file-size limit)";
      return failure;
    }
    return {};
  }

  HostFailure commitAppend(const std::string& path, std::string_view bytes,
                           ListEnd end) override {
    WritePlace place;
    if (int error = findWritePlace(path, place); error != 0) {
      return placeFailure(error, "write");
    }
    // A directory that cannot be opened for reading cannot be locked or synced: two sessions
    // could each commit over the other, and the new name might not last a power cut.
    if (place.reopenError != 0) {
      return failureOf(place.reopenError, HostCall::OpenOnWay, "write");
    }
    DirectoryLock lock(place.directory);
    if (lock.error() != 0) return failureOf(lock.error(), HostCall::CreateEntry, "put in place");
    removeDeadLeftovers(place.directory);

    // The list as it is now: another session may have committed since the open.
    OldVersion old;
    off_t keepLength = 0;
    int current = ::openat(place.directory, place.name.c_str(),
                           O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (current < 0 && errno != ENOENT) return failureOf(errno, HostCall::OpenFile, "write");
    if (current >= 0) {
      readOldVersion(current, old);
      int error = !old.exists                  ? errno
                  : !S_ISREG(old.info.st_mode) ? EACCES
                                               : appendPoint(current, old.info.st_size, end,
                                                             keepLength, false);
      if (error != 0) {
        ::close(current);
        return failureOf(error, HostCall::Read, "write");
      }
    }

    NewVersion version;
    if (int error = startNewVersion(place.directory, version); error != 0) {
      if (current >= 0) ::close(current);
      return failureOf(error, HostCall::Write, "write");
    }
    int error = 0;
    // The old content up to its append point, then the new bytes.
    std::string chunk(current >= 0 && keepLength > 0 ? copyBlockSize : 0, '\0');
    for (off_t at = 0; at < keepLength && error == 0;) {
      std::size_t want = static_cast<std::size_t>(
          keepLength - at < static_cast<off_t>(chunk.size()) ? keepLength - at
                                                             : static_cast<off_t>(chunk.size()));
      ssize_t got = preadFully(current, chunk.data(), want, at, false);
      if (got < 0) {
        int readError = errno;
        ::close(current);
        dropNewVersion(version, place.directory);
        return failureOf(readError, HostCall::Read, "write");
      }
      if (got == 0) break;  // cut shorter by hand meanwhile: what is there is kept
      error = writeAll(version.fd, std::string_view(chunk.data(), static_cast<std::size_t>(got)),
                       false);
      at += got;
    }
    if (current >= 0) ::close(current);
    if (error == 0) error = writeAll(version.fd, bytes, false);
    if (error == 0) error = handOn(version.fd, old, newFileMode());
    if (error != 0) {
      dropNewVersion(version, place.directory);
      return failureOf(error, HostCall::Write, "write");
    }
    bool naming = false;
    if (int failed = commitNewVersion(version, place.directory, place.name, naming); failed != 0) {
      return failureOf(failed, naming ? HostCall::CreateEntry : HostCall::Write,
                       naming ? "put in place" : "write");
    }
    return {};
  }
};

FileHost* replacement = nullptr;

}  // namespace

struct DirectoriesKeptOpen::Kept {
  WalkCache walks;
};
static_assert(DirectoriesKeptOpen::most == WalkCache::maxDirectories);

DirectoriesKeptOpen::DirectoriesKeptOpen() : kept_(std::make_unique<Kept>()) {}

DirectoriesKeptOpen::~DirectoriesKeptOpen() = default;

FileHost& fileHost() {
  static PosixFileHost own;
  return replacement ? *replacement : own;
}

void useFileHost(FileHost* host) { replacement = host; }

}  // namespace wall
