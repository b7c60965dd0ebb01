// How a file open for writing keeps what was there (see also host_file.h):
//
// - A created file (an installed screen, "Wallspin.cfg") is written to a new version beside the
//   target, unnamed where the file system allows (O_TMPFILE). At `close` it gets the old file's
//   owner, mode (less setuid, setgid, sticky) and ACL, is synced, named and renamed over the
//   target, and the directory is synced: at every instant, power cut included, the target is
//   whole old or whole new. A stop before that drops the new version.
// - An appended file (the screen-set list) is never written in place. What is written waits in
//   memory until the commit (`keepWritten`, or `close`): then, under an exclusive flock of the
//   list's directory (which outlives the rename, as a lock on the list itself would not), the
//   list is read as it is now, another session's commit included; its content up to an
//   end-of-file mark among its last 128 bytes and then what waits are written to a new version,
//   which replaces the list as a created file does. The lock is held only for the commit, so a
//   session left open blocks nobody; readers never lock, since the rename shows them either list
//   whole. A stop before the commit leaves the list byte for byte as it was; after it, the set
//   is durable. The open makes every check that the commit would (the list may be written, a
//   file-size limit leaves room for its content), so its errors still come at the open.
// - Every path written is walked race-free from directory handles, following only the links of
//   the effective user or root.
#include "data/line_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/break_key.h"
#include "host/posix/commit_batch.h"
#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "host/posix/host_file.h"
#include "host/posix/host_path.h"
#include "core/whole_number.h"

namespace wall {
namespace {

constexpr char carriageReturn = 13;
constexpr char lineFeed = 10;
constexpr char endOfFileMark = 26;

// The end-of-file mark is looked for among this many bytes at the end of an appended file.
constexpr std::size_t markSearchLength = 128;
// A replaced file stays invisible until its rename, so it may gather large pieces.
constexpr std::size_t replaceBlockSize = 64 * 1024;
constexpr std::size_t readBufferSize = 64 * 1024;

enum class WriteKind {
  Replace,  ///< a new version renamed over the target at close
  Append,   ///< an existing (or missing) list added to; committed whole
  Direct,   ///< a target that is no regular file (a device): written in place
};

// The error number for a failed open of `path`: a missing last component is 2, a missing
// directory on the way 3.
int openFailure(const std::string& path, int hostErrno) {
  if (hostErrno == ENOENT) {
    struct stat info;
    std::string directory = parentDirectoryOf(path);
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return DosError::PathNotFound;
    }
    return DosError::FileNotFound;
  }
  return dosErrorFromHost(hostErrno, HostCall::OpenFile);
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

// Where the content of a list of `length` bytes ends for an append: at the first end-of-file
// mark among its last 128 bytes, or at its end. `fd` is read at those bytes.
int appendPoint(int fd, off_t length, off_t& point, bool honourStop) {
  off_t tailStart =
      length > static_cast<off_t>(markSearchLength) ? length - static_cast<off_t>(markSearchLength)
                                                    : 0;
  std::string tail(static_cast<std::size_t>(length - tailStart), '\0');
  ssize_t got = preadFully(fd, tail.data(), tail.size(), tailStart, honourStop);
  if (got < 0) return errno;
  tail.resize(static_cast<std::size_t>(got));
  std::size_t mark = tail.find(endOfFileMark);
  point = tailStart + static_cast<off_t>(mark == std::string::npos ? tail.size() : mark);
  return 0;
}

// The error number for a failed walk to a file to be written.
int placeFailure(int hostErrno) {
  return dosErrorFromHost(hostErrno, hostErrno == EISDIR ? HostCall::OpenFile
                                                         : HostCall::OpenOnWay);
}

}  // namespace

struct LineFile::Open {
  int fd = -1;
  LineFileState state = LineFileState::Closed;
  std::string path;  ///< the file as resolved: named in a failure's words; walked again at an append's commit
  // Reading.
  std::size_t line = 1;  ///< the line of the next byte, counted from 1
  std::size_t position = 0;
  std::size_t filled = 0;
  bool exhausted = false;
  // Writing.
  WriteKind kind = WriteKind::Replace;
  std::string out;
  WritePlace place;
  NewVersion version;
  OldVersion old;
  bool keep = false;

  ~Open() {
    if (fd >= 0 && fd != version.fd) ::close(fd);
  }
};

LineFile::LineFile() = default;

LineFile::~LineFile() { abandon(); }

LineFileState LineFile::state() const {
  return open_ ? open_->state : LineFileState::Closed;
}

FileIdentity LineFile::identity() const {
  struct stat info;
  if (!open_ || open_->state != LineFileState::Reading || ::fstat(open_->fd, &info) != 0) {
    return {};
  }
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

void LineFile::assign(std::string_view name) { name_ = std::string(name); }

const std::string& LineFile::failure() const { return failure_; }

int LineFile::refuse(int errorNumber, std::string words) {
  failure_ = std::move(words);
  return errorNumber;
}

std::string LineFile::shownName() const { return open_ ? open_->path : name_; }

void LineFile::closeIfOpen(SourcePlace where) {
  if (open_) close(where);
}

int LineFile::openForReading(SourcePlace where) {
  closeIfOpen(where);
  failure_.clear();
  if (name_.empty()) return refuse(DosError::FileNotFound, "cannot open a file of no name");
  std::string path = resolveHostPath(name_);
  int fd = openToRead(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    int error = errno;
    return refuse(openFailure(path, error), hostFailureWords("open", path, error));
  }
  // Only a regular file is read: a FIFO, device, socket or directory could block or never end.
  struct stat info;
  if (int failed = ::fstat(fd, &info); failed != 0 || !S_ISREG(info.st_mode)) {
    std::string words = failed != 0           ? hostFailureWords("open", path, errno)
                        : S_ISDIR(info.st_mode) ? hostFailureWords("open", path, EISDIR)
                                                : "cannot open " + path + ": not a regular file";
    ::close(fd);
    return refuse(DosError::AccessDenied, std::move(words));
  }
  blockAgain(fd);
  open_ = std::make_unique<Open>();
  open_->path = path;
  open_->fd = fd;
  open_->state = LineFileState::Reading;
  if (readBuffer_.size() != readBufferSize) readBuffer_.assign(readBufferSize, '\0');
  return DosError::None;
}

void LineFile::create(SourcePlace where) {
  closeIfOpen(where);
  if (name_.empty()) fatalStop(DosError::PathNotFound, "cannot create a file of no name", where);
  auto open = std::make_unique<Open>();
  open->state = LineFileState::Writing;
  open->path = resolveHostPath(name_);
  if (int error = findWritePlace(open->path, open->place); error != 0) {
    fatalStop(placeFailure(error), hostFailureWords("create", open->path, error), where);
  }
  const WritePlace& place = open->place;

  // A file that may not be written is not replaced either: check without changing it.
  int probe = ::openat(place.directory, place.name.c_str(),
                       O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (probe >= 0) {
    struct stat info;
    if (::fstat(probe, &info) != 0) {
      int error = errno;
      ::close(probe);
      fatalStop(dosErrorFromHost(error, HostCall::OpenFile),
                hostFailureWords("replace", open->path, error), where);
    }
    if (!S_ISREG(info.st_mode)) {
      // A device or FIFO has no directory entry to replace: write to it in place.
      blockAgain(probe);
      open->fd = probe;
      open->kind = WriteKind::Direct;
      open_ = std::move(open);
      return;
    }
    readOldVersion(probe, open->old);
    ::close(probe);
  } else if (int error = errno; error != ENOENT) {
    fatalStop(dosErrorFromHost(error, error == ELOOP ? HostCall::OpenOnWay : HostCall::OpenFile),
              hostFailureWords(error == EISDIR ? "create" : "replace", open->path, error), where);
  }

  removeDeadLeftovers(place.directory);
  if (int error = startNewVersion(place.directory, open->version); error != 0) {
    fatalStop(dosErrorFromHost(error, HostCall::CreateEntry),
              hostFailureWords("create", open->path, error), where);
  }
  open->fd = open->version.fd;
  open->kind = WriteKind::Replace;
  open_ = std::move(open);
}

int LineFile::openForAppending(SourcePlace where) {
  closeIfOpen(where);
  failure_.clear();
  if (name_.empty()) return refuse(DosError::FileNotFound, "cannot open a file of no name");
  std::string path = resolveHostPath(name_);
  WritePlace place;
  if (int error = findWritePlace(path, place); error != 0) {
    return refuse(placeFailure(error), hostFailureWords("open", path, error));
  }
  // The commit locks and syncs the list's directory: one it may not read fails now, before a
  // set is typed.
  if (place.reopenError != 0) {
    return refuse(dosErrorFromHost(place.reopenError, HostCall::OpenOnWay),
                  hostFailureWords("lock the directory of", path, place.reopenError));
  }
  int fd = ::openat(place.directory, place.name.c_str(),
                    O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    int error = errno;
    return refuse(openFailure(path, error), hostFailureWords("open", path, error));
  }
  struct stat info;
  int statError = ::fstat(fd, &info) != 0 ? errno : 0;
  off_t point = 0;
  int readError = statError == 0 && S_ISREG(info.st_mode)
                      ? appendPoint(fd, info.st_size, point, true)
                      : 0;
  ::close(fd);
  if (breakKeyPressed()) breakStop();
  if (statError != 0) {
    return refuse(dosErrorFromHost(statError, HostCall::Read),
                  hostFailureWords("open", path, statError));
  }
  if (!S_ISREG(info.st_mode)) {
    return refuse(DosError::AccessDenied, "cannot add to " + path + ": not a regular file");
  }
  if (readError != 0) {
    return refuse(dosErrorFromHost(readError, HostCall::Read),
                  hostFailureWords("read", path, readError));
  }
  // The commit writes a new list beside this one, so the directory must take new files.
  if (::faccessat(place.directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    int error = errno;
    return refuse(dosErrorFromHost(error, HostCall::OpenFile),
                  hostFailureWords("add to", path, error) + " (the directory takes no new file)");
  }
  // A file-size limit at or below the mark's place leaves no room for the list's own content:
  // every commit would fail, so the open fails now, with the file untouched.
  rlimit limit{};
  if (point < info.st_size && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
      limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= static_cast<rlim_t>(point)) {
    return refuse(DosError::DiskWriteError,
                  hostFailureWords("add to", path, EFBIG) + " (the file-size limit)");
  }
  auto open = std::make_unique<Open>();
  open->state = LineFileState::Writing;
  open->kind = WriteKind::Append;
  open->path = std::move(path);
  open_ = std::move(open);
  return DosError::None;
}

void LineFile::createForAppending(SourcePlace where) {
  closeIfOpen(where);
  if (name_.empty()) fatalStop(DosError::PathNotFound, "cannot create a file of no name", where);
  std::string path = resolveHostPath(name_);
  WritePlace place;
  if (int error = findWritePlace(path, place); error != 0) {
    fatalStop(placeFailure(error), hostFailureWords("create", path, error), where);
  }
  // The checks `create` makes by creating: the directory must take the new file.
  if (::faccessat(place.directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    int error = errno;
    fatalStop(dosErrorFromHost(error, HostCall::CreateEntry),
              hostFailureWords("create", path, error), where);
  }
  auto open = std::make_unique<Open>();
  open->state = LineFileState::Writing;
  open->kind = WriteKind::Append;
  open->path = std::move(path);
  open_ = std::move(open);
}

void LineFile::requireReading(SourcePlace where) {
  if (!open_ || open_->state != LineFileState::Reading) {
    fatalStop(DosError::FileNotOpenForInput,
              "cannot read " + shownName() + ": it is not open for reading", where);
  }
}

void LineFile::requireWriting(SourcePlace where) {
  if (!open_ || open_->state != LineFileState::Writing) {
    fatalStop(DosError::FileNotOpenForOutput,
              "cannot write " + shownName() + ": it is not open for writing", where);
  }
}

bool LineFile::fillBuffer(SourcePlace where) {
  Open& open = *open_;
  if (open.position < open.filled) return true;
  if (open.exhausted) return false;
  for (;;) {
    if (breakKeyPressed()) breakStop();
    ssize_t n = ::read(open.fd, readBuffer_.data(), readBuffer_.size());
    if (n < 0 && errno == EINTR) {
      if (breakKeyPressed()) breakStop();
      continue;
    }
    if (n < 0) {
      int error = errno;
      fatalStop(dosErrorFromHost(error, HostCall::Read), hostFailureWords("read", open.path, error),
                where);
    }
    open.position = 0;
    open.filled = static_cast<std::size_t>(n);
    if (n == 0) open.exhausted = true;
    return n > 0;
  }
}

int LineFile::peekByte(SourcePlace where) {
  if (!fillBuffer(where)) return -1;
  return static_cast<unsigned char>(readBuffer_[open_->position]);
}

void LineFile::skipLineEnd(SourcePlace where) {
  // Up to and including the next CR, and an LF right after it; never past the end-of-file mark.
  for (;;) {
    if (!fillBuffer(where)) return;
    Open& open = *open_;
    const char* start = readBuffer_.data() + open.position;
    std::size_t count = open.filled - open.position;
    const char* stop = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
      if (start[i] == carriageReturn || start[i] == endOfFileMark) {
        stop = start + i;
        break;
      }
    }
    if (!stop) {
      open.position = open.filled;
      continue;
    }
    open.position += static_cast<std::size_t>(stop - start);
    if (*stop == endOfFileMark) return;
    ++open.position;
    ++open.line;
    if (peekByte(where) == lineFeed) ++open_->position;
    return;
  }
}

Text LineFile::readLine(SourcePlace where) {
  requireReading(where);
  Text line;
  while (line.size() < maxTextLength) {
    int byte = peekByte(where);
    if (byte < 0 || byte == carriageReturn || byte == endOfFileMark) break;
    line.push_back(static_cast<char>(byte));
    ++open_->position;
  }
  skipLineEnd(where);
  return line;
}

void LineFile::skipLine(SourcePlace where) {
  requireReading(where);
  skipLineEnd(where);
}

bool LineFile::atEnd(SourcePlace where) {
  requireReading(where);
  int byte = peekByte(where);
  return byte < 0 || byte == endOfFileMark;
}

std::int32_t LineFile::readInteger(SourcePlace where) {
  requireReading(where);
  int byte = peekByte(where);
  while (byte >= 0 && isNumberSeparator(static_cast<unsigned char>(byte))) {
    if (byte == carriageReturn) ++open_->line;
    ++open_->position;
    byte = peekByte(where);
  }
  if (byte < 0 || byte == endOfFileMark) return 0;
  const std::size_t line = open_->line;
  std::string token;
  while (byte > 32 && token.size() < maxNumberTokenLength) {
    token.push_back(static_cast<char>(byte));
    ++open_->position;
    byte = peekByte(where);
  }
  std::optional<std::int32_t> value = parseWholeNumber(token);
  if (!value) {
    fatalStop(DosError::MalformedNumber,
              open_->path + ", line " + std::to_string(line) + ": \"" + token +
                  "\" is not a whole number",
              where);
  }
  return *value;
}

void LineFile::copyLinesTo(LineFile& destination, SourcePlace where) {
  requireReading(where);
  destination.requireWriting(where);
  while (!atEnd(where)) {
    // One line, whole: every byte up to its CR or the end-of-file mark, in buffer-sized pieces.
    for (;;) {
      if (!fillBuffer(where)) break;
      Open& open = *open_;
      const char* start = readBuffer_.data() + open.position;
      std::size_t count = open.filled - open.position;
      std::size_t length = 0;
      while (length < count && start[length] != carriageReturn && start[length] != endOfFileMark) {
        ++length;
      }
      destination.append(std::string_view(start, length), where);
      open.position += length;
      if (length < count) break;
    }
    destination.append("\r\n", where);
    skipLineEnd(where);
  }
}

void LineFile::append(std::string_view bytes, SourcePlace where) {
  Open& open = *open_;
  // An appended set waits in memory, whole, for its commit.
  if (open.kind == WriteKind::Append) {
    open.out.append(bytes);
    return;
  }
  while (!bytes.empty()) {
    std::size_t room = replaceBlockSize - open.out.size();
    std::size_t take = bytes.size() < room ? bytes.size() : room;
    open.out.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (open.out.size() == replaceBlockSize) writeOut(replaceBlockSize, where);
  }
}

void LineFile::writeOut(std::size_t count, SourcePlace where) {
  Open& open = *open_;
  if (count == 0) return;
  int error = 0;
  std::size_t written = writeFully(open.fd, open.out.data(), count, error, true);
  // What reached the file is no longer waiting, so that a stop never writes it twice.
  open.out.erase(0, written);
  if (error == EINTR) breakStop();
  if (error != 0) {
    fatalStop(dosErrorFromHost(error, HostCall::Write), hostFailureWords("write", open.path, error),
              where);
  }
  // The file system took fewer bytes than were written: the disk is full.
  if (written < count) {
    fatalStop(DosError::DiskWriteError, hostFailureWords("write", open.path, ENOSPC), where);
  }
}

void LineFile::write(std::string_view text, SourcePlace where) {
  requireWriting(where);
  append(text, where);
}

void LineFile::writeInteger(std::int32_t value, SourcePlace where) {
  requireWriting(where);
  append(std::to_string(value), where);
}

void LineFile::writeLine(std::string_view text, SourcePlace where) {
  requireWriting(where);
  append(text, where);
  append("\r\n", where);
}

void LineFile::keepWritten(SourcePlace where) {
  if (!open_ || open_->state != LineFileState::Writing) return;
  if (open_->kind != WriteKind::Append) {
    open_->keep = true;
    return;
  }
  HostFailure failure = commitAppend();
  if (failure.error != 0) {
    std::string words = hostFailureWords("add the set to", open_->path, failure.error);
    abandon();
    fatalStop(dosErrorFromHost(failure.error, failure.call), std::move(words), where);
  }
}

HostFailure LineFile::commitAppend() noexcept {
  Open& open = *open_;
  if (open.out.empty()) return {};
  WritePlace place;
  if (int error = findWritePlace(open.path, place); error != 0) {
    return {error, error == EISDIR ? HostCall::OpenFile : HostCall::OpenOnWay};
  }
  // A directory that cannot be opened for reading cannot be locked or synced: two sessions
  // could each commit over the other, and the new name might not last a power cut.
  if (place.reopenError != 0) return {place.reopenError, HostCall::OpenOnWay};
  DirectoryLock lock(place.directory);
  if (lock.error() != 0) return {lock.error(), HostCall::CreateEntry};
  removeDeadLeftovers(place.directory);

  // The list as it is now: another session may have committed since the open.
  OldVersion old;
  off_t keepLength = 0;
  int current = ::openat(place.directory, place.name.c_str(),
                         O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (current < 0 && errno != ENOENT) return {errno, HostCall::OpenFile};
  if (current >= 0) {
    readOldVersion(current, old);
    int error = !old.exists                 ? errno
                : !S_ISREG(old.info.st_mode) ? EACCES
                                             : appendPoint(current, old.info.st_size, keepLength,
                                                           false);
    if (error != 0) {
      ::close(current);
      return {error, HostCall::Read};
    }
  }

  NewVersion version;
  if (int error = startNewVersion(place.directory, version); error != 0) {
    if (current >= 0) ::close(current);
    return {error, HostCall::Write};
  }
  int error = 0;
  // The old content up to its append point, then the set.
  std::string chunk(current >= 0 && keepLength > 0 ? readBufferSize : 0, '\0');
  for (off_t at = 0; at < keepLength && error == 0;) {
    std::size_t want = static_cast<std::size_t>(
        keepLength - at < static_cast<off_t>(chunk.size()) ? keepLength - at
                                                           : static_cast<off_t>(chunk.size()));
    ssize_t got = preadFully(current, chunk.data(), want, at, false);
    if (got < 0) {
      ::close(current);
      dropNewVersion(version, place.directory);
      return {errno, HostCall::Read};
    }
    if (got == 0) break;  // cut shorter by hand meanwhile: what is there is kept
    if (writeFully(version.fd, chunk.data(), static_cast<std::size_t>(got), error, false) !=
            static_cast<std::size_t>(got) &&
        error == 0) {
      error = ENOSPC;
    }
    at += got;
  }
  if (current >= 0) ::close(current);
  if (error == 0 &&
      writeFully(version.fd, open.out.data(), open.out.size(), error, false) != open.out.size() &&
      error == 0) {
    error = ENOSPC;  // the file system took fewer bytes than were written: the disk is full
  }
  if (error == 0) error = handOn(version.fd, old, newFileMode());
  if (error != 0) {
    dropNewVersion(version, place.directory);
    return {error, HostCall::Write};
  }
  bool naming = false;
  if (int failed = commitNewVersion(version, place.directory, place.name, naming); failed != 0) {
    return {failed, naming ? HostCall::CreateEntry : HostCall::Write};
  }
  open.out.clear();
  return {};
}

HostFailure LineFile::finishWriting(bool honourStop, CommitBatch* batch) noexcept {
  Open& open = *open_;
  if (open.kind == WriteKind::Append) return commitAppend();
  int error = 0;
  std::size_t written = writeFully(open.fd, open.out.data(), open.out.size(), error, honourStop);
  open.out.erase(0, written);
  if (error != 0) return {error, HostCall::Write};
  // The file system took fewer bytes than were written: the disk is full.
  if (!open.out.empty()) return {ENOSPC, HostCall::Write};
  if (open.kind == WriteKind::Direct) {
    int fd = open.fd;
    open.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) return {errno, HostCall::Write};
    return {};
  }
  if (int failed = handOn(open.fd, open.old, newFileMode()); failed != 0) {
    return {failed, HostCall::Write};
  }
  open.fd = -1;  // the new version owns the handle
  if (batch) {
    FileIdentity replaced;
    if (open.old.exists) {
      replaced = {static_cast<std::uint64_t>(open.old.info.st_dev),
                  static_cast<std::uint64_t>(open.old.info.st_ino)};
    }
    batch->add(open.place, open.version, std::move(open.path), replaced);
    return {};
  }
  bool naming = false;
  if (int failed = commitNewVersion(open.version, open.place.directory, open.place.name, naming);
      failed != 0) {
    return {failed, naming ? HostCall::CreateEntry : HostCall::Write};
  }
  noteEntryCreatedIn(open.place.directory, open.place.name);
  return {};
}

void LineFile::close(SourcePlace where) {
  closeWith(nullptr, where);
}

void LineFile::closeInto(CommitBatch& batch, SourcePlace where) {
  // A file kept for a stop is put in place alone, as `close` does.
  closeWith(open_ && open_->kind == WriteKind::Replace && !open_->keep ? &batch : nullptr, where);
  if (batch.full()) batch.commit(where);
}

void LineFile::closeWith(CommitBatch* batch, SourcePlace where) {
  if (!open_) fatalStop(DosError::FileNotOpen, "cannot close " + name_ + ": it is not open", where);
  if (open_->state == LineFileState::Writing) {
    HostFailure failure = finishWriting(true, batch);
    if (failure.error != 0) {
      std::string words =
          hostFailureWords(failure.call == HostCall::CreateEntry ? "put in place" : "write",
                           open_->path, failure.error);
      abandon();
      if (failure.error == EINTR && breakKeyPressed()) breakStop();
      fatalStop(dosErrorFromHost(failure.error, failure.call), std::move(words), where);
    }
  }
  open_.reset();
}

void LineFile::abandon() noexcept {
  if (!open_) return;
  Open& open = *open_;
  if (open.state == LineFileState::Writing) {
    int error = 0;
    switch (open.kind) {
      case WriteKind::Replace:
        // A kept file is put in place whole, or not at all.
        if (open.keep && open.fd >= 0) (void)finishWriting(false);
        open.fd = -1;  // the new version owns the handle
        dropNewVersion(open.version, open.place.directory);
        break;
      case WriteKind::Direct:
        if (open.fd >= 0) (void)writeFully(open.fd, open.out.data(), open.out.size(), error, true);
        break;
      case WriteKind::Append:
        // What waits was never committed: the list stays as it was.
        break;
    }
  }
  open_.reset();
}

}  // namespace wall
