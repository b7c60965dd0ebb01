#include "line_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos_error.h"
#include "fatal_stop.h"
#include "host_path.h"
#include "whole_number.h"

namespace wall {
namespace {

constexpr char carriageReturn = 13;
constexpr char lineFeed = 10;
constexpr char endOfFileMark = 26;

// Appended files reach the disk in blocks of this size, each as soon as it fills; a replaced
// file stays invisible until its rename, so it may gather larger pieces.
constexpr std::size_t appendBlockSize = 128;
constexpr std::size_t replaceBlockSize = 64 * 1024;
constexpr std::size_t readBufferSize = 64 * 1024;

enum class WriteKind {
  Replace,  ///< a temporary file renamed over the target at close
  Append,   ///< an existing file added to; cut back on a stop unless kept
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

// Follows symbolic links at `path` to the file they finally name (existing or not), so that a
// replaced screen stays where the link points.
std::string followLinks(std::string path, std::source_location where) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
    ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) fatalStop(dosErrorFromHost(errno, HostCall::OpenOnWay), where);
    target.resize(static_cast<std::size_t>(length));
    if (!target.empty() && target[0] != '/') {
      std::string directory = parentDirectoryOf(path);
      target = directory + "/" + target;
    }
    path = target;
  }
  fatalStop(DosError::PathNotFound, where);
}

// Writes as much of `data` as the file takes; gives the count written, and the host error that
// stopped it in `error` (0 when the file simply took fewer bytes).
std::size_t writeFully(int fd, const char* data, std::size_t count, int& error) {
  std::size_t done = 0;
  error = 0;
  while (done < count) {
    ssize_t n = ::write(fd, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Writes all of `bytes` at `offset`; false when the file system took fewer.
bool pwriteFully(int fd, const std::string& bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                         offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

struct LineFile::Open {
  int fd = -1;
  LineFileState state = LineFileState::Closed;
  // Reading.
  std::size_t position = 0;
  std::size_t filled = 0;
  bool exhausted = false;
  // Writing.
  WriteKind kind = WriteKind::Replace;
  std::string out;
  std::string targetPath;
  std::string temporaryPath;
  bool hadOldFile = false;
  struct stat oldFile {};
  off_t startLength = 0;
  std::string removedTail;
  bool keep = false;

  ~Open() {
    if (fd >= 0) ::close(fd);
  }
};

LineFile::LineFile() = default;

LineFile::~LineFile() { abandon(); }

LineFileState LineFile::state() const {
  return open_ ? open_->state : LineFileState::Closed;
}

void LineFile::assign(std::string_view name) { name_ = std::string(name); }

void LineFile::closeIfOpen(std::source_location where) {
  if (open_) close(where);
}

int LineFile::openForReading(std::source_location where) {
  closeIfOpen(where);
  if (name_.empty()) return DosError::FileNotFound;
  std::string path = resolveHostPath(name_);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return openFailure(path, errno);
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return DosError::AccessDenied;
  }
  blockAgain(fd);
  open_ = std::make_unique<Open>();
  open_->fd = fd;
  open_->state = LineFileState::Reading;
  if (readBuffer_.size() != readBufferSize) readBuffer_.assign(readBufferSize, '\0');
  return DosError::None;
}

void LineFile::create(std::source_location where) {
  closeIfOpen(where);
  if (name_.empty()) fatalStop(DosError::PathNotFound, where);
  auto open = std::make_unique<Open>();
  open->state = LineFileState::Writing;
  open->targetPath = followLinks(resolveHostPath(name_), where);
  const std::string& target = open->targetPath;

  struct stat info;
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) fatalStop(DosError::AccessDenied, where);
    // A file that may not be written is not replaced either: check without changing it.
    int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) fatalStop(dosErrorFromHost(errno, HostCall::OpenFile), where);
    if (!S_ISREG(info.st_mode)) {
      // A device or FIFO has no directory entry to replace: write to it in place.
      blockAgain(probe);
      open->fd = probe;
      open->kind = WriteKind::Direct;
      open_ = std::move(open);
      return;
    }
    ::close(probe);
    open->hadOldFile = true;
    open->oldFile = info;
  } else if (errno != ENOENT) {
    fatalStop(dosErrorFromHost(errno, HostCall::OpenOnWay), where);
  }

  std::string directory = parentDirectoryOf(target);
  std::string pattern = directory + "/.wall-XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) fatalStop(dosErrorFromHost(errno, HostCall::CreateEntry), where);
  open->fd = fd;
  open->kind = WriteKind::Replace;
  open->temporaryPath = pattern;
  open_ = std::move(open);
}

int LineFile::openForAppending(std::source_location where) {
  closeIfOpen(where);
  if (name_.empty()) return DosError::FileNotFound;
  std::string path = resolveHostPath(name_);
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return openFailure(path, errno);
  auto open = std::make_unique<Open>();
  open->fd = fd;
  open->state = LineFileState::Writing;
  open->kind = WriteKind::Append;
  struct stat info;
  if (::fstat(fd, &info) != 0) return dosErrorFromHost(errno, HostCall::Read);
  if (!S_ISREG(info.st_mode)) return DosError::AccessDenied;
  blockAgain(fd);

  off_t length = info.st_size;
  off_t tailStart = length > static_cast<off_t>(appendBlockSize)
                        ? length - static_cast<off_t>(appendBlockSize)
                        : 0;
  std::string tail(static_cast<std::size_t>(length - tailStart), '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got,
                        tailStart + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return dosErrorFromHost(errno, HostCall::Read);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  tail.resize(got);
  std::size_t mark = tail.find(endOfFileMark);
  open->startLength = tailStart + static_cast<off_t>(got);
  if (mark != std::string::npos) {
    // A file-size limit at or below the mark's place would keep a stop from putting the mark
    // back, and every append would fail anyway: fail now, with the file untouched.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur <= static_cast<rlim_t>(tailStart + static_cast<off_t>(mark))) {
      return DosError::DiskWriteError;
    }
    open->startLength = tailStart + static_cast<off_t>(mark);
    open->removedTail = tail.substr(mark);
    if (::ftruncate(fd, open->startLength) != 0) return dosErrorFromHost(errno, HostCall::Write);
  }
  if (::lseek(fd, open->startLength, SEEK_SET) < 0) {
    return dosErrorFromHost(errno, HostCall::Write);
  }
  open_ = std::move(open);
  return DosError::None;
}

void LineFile::requireReading(std::source_location where) {
  if (!open_ || open_->state != LineFileState::Reading) {
    fatalStop(DosError::FileNotOpenForInput, where);
  }
}

void LineFile::requireWriting(std::source_location where) {
  if (!open_ || open_->state != LineFileState::Writing) {
    fatalStop(DosError::FileNotOpenForOutput, where);
  }
}

bool LineFile::fillBuffer(std::source_location where) {
  Open& open = *open_;
  if (open.position < open.filled) return true;
  if (open.exhausted) return false;
  for (;;) {
    ssize_t n = ::read(open.fd, readBuffer_.data(), readBuffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fatalStop(dosErrorFromHost(errno, HostCall::Read), where);
    open.position = 0;
    open.filled = static_cast<std::size_t>(n);
    if (n == 0) open.exhausted = true;
    return n > 0;
  }
}

int LineFile::peekByte(std::source_location where) {
  if (!fillBuffer(where)) return -1;
  return static_cast<unsigned char>(readBuffer_[open_->position]);
}

void LineFile::skipLineEnd(std::source_location where) {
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
    if (peekByte(where) == lineFeed) ++open_->position;
    return;
  }
}

Text LineFile::readLine(std::source_location where) {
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

void LineFile::skipLine(std::source_location where) {
  requireReading(where);
  skipLineEnd(where);
}

bool LineFile::atEnd(std::source_location where) {
  requireReading(where);
  int byte = peekByte(where);
  return byte < 0 || byte == endOfFileMark;
}

std::int32_t LineFile::readInteger(std::source_location where) {
  requireReading(where);
  int byte = peekByte(where);
  while (byte >= 0 && isNumberSeparator(static_cast<unsigned char>(byte))) {
    ++open_->position;
    byte = peekByte(where);
  }
  if (byte < 0 || byte == endOfFileMark) return 0;
  std::string token;
  while (byte > 32 && token.size() < maxNumberTokenLength) {
    token.push_back(static_cast<char>(byte));
    ++open_->position;
    byte = peekByte(where);
  }
  std::optional<std::int32_t> value = parseWholeNumber(token);
  if (!value) fatalStop(DosError::MalformedNumber, where);
  return *value;
}

void LineFile::copyLinesTo(LineFile& destination, std::source_location where) {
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

void LineFile::append(std::string_view bytes, std::source_location where) {
  Open& open = *open_;
  std::size_t block = open.kind == WriteKind::Append ? appendBlockSize : replaceBlockSize;
  while (!bytes.empty()) {
    std::size_t room = block - open.out.size();
    std::size_t take = bytes.size() < room ? bytes.size() : room;
    open.out.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (open.out.size() == block) writeOut(block, where);
  }
}

void LineFile::writeOut(std::size_t count, std::source_location where) {
  Open& open = *open_;
  if (count == 0) return;
  int error = 0;
  std::size_t written = writeFully(open.fd, open.out.data(), count, error);
  // What reached the file is no longer waiting, so that a stop never writes it twice.
  open.out.erase(0, written);
  if (error != 0) fatalStop(dosErrorFromHost(error, HostCall::Write), where);
  // The file system took fewer bytes than were written: the disk is full.
  if (written < count) fatalStop(DosError::DiskWriteError, where);
}

void LineFile::write(std::string_view text, std::source_location where) {
  requireWriting(where);
  append(text, where);
}

void LineFile::writeInteger(std::int32_t value, std::source_location where) {
  requireWriting(where);
  append(std::to_string(value), where);
}

void LineFile::writeLine(std::string_view text, std::source_location where) {
  requireWriting(where);
  append(text, where);
  append("\r\n", where);
}

void LineFile::keepWritten() {
  if (open_ && open_->state == LineFileState::Writing) open_->keep = true;
}

HostFailure LineFile::finishWriting() noexcept {
  Open& open = *open_;
  int error = 0;
  std::size_t written = writeFully(open.fd, open.out.data(), open.out.size(), error);
  open.out.erase(0, written);
  if (error != 0) return {error, HostCall::Write};
  // The file system took fewer bytes than were written: the disk is full.
  if (!open.out.empty()) return {ENOSPC, HostCall::Write};
  if (open.kind != WriteKind::Direct && ::fsync(open.fd) != 0 && errno != EINVAL &&
      errno != EROFS) {
    return {errno, HostCall::Write};
  }
  if (open.kind == WriteKind::Replace) {
    if (open.hadOldFile) {
      // Keeps the owner where this process may; a file it may not give away stays its own.
      if (::fchown(open.fd, open.oldFile.st_uid, open.oldFile.st_gid) != 0) {
        (void)::fchown(open.fd, static_cast<uid_t>(-1), open.oldFile.st_gid);
      }
    }
    mode_t mode = open.hadOldFile ? (open.oldFile.st_mode & 07777) : newFileMode();
    if (::fchmod(open.fd, mode) != 0) return {errno, HostCall::Write};
  }
  int fd = open.fd;
  open.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return {errno, HostCall::Write};
  if (open.kind == WriteKind::Replace) {
    if (::rename(open.temporaryPath.c_str(), open.targetPath.c_str()) != 0) {
      return {errno, HostCall::CreateEntry};
    }
    open.temporaryPath.clear();
    noteEntryCreated(parentDirectoryOf(open.targetPath), entryNameOf(open.targetPath));
    // Makes the new name last; a directory that cannot be synced loses nothing by it.
    int directory = ::open(parentDirectoryOf(open.targetPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (directory >= 0) {
      (void)::fsync(directory);
      ::close(directory);
    }
  }
  return {};
}

void LineFile::close(std::source_location where) {
  if (!open_) fatalStop(DosError::FileNotOpen, where);
  if (open_->state == LineFileState::Writing) {
    HostFailure failure = finishWriting();
    if (failure.error != 0) {
      abandon();
      fatalStop(dosErrorFromHost(failure.error, failure.call), where);
    }
  }
  open_.reset();
}

void LineFile::abandon() noexcept {
  if (!open_) return;
  Open& open = *open_;
  if (open.state == LineFileState::Writing && open.fd >= 0) {
    int error = 0;
    switch (open.kind) {
      case WriteKind::Replace:
        // A kept file is put in place whole, or not at all.
        if (open.keep) (void)finishWriting();
        break;
      case WriteKind::Direct:
        (void)writeFully(open.fd, open.out.data(), open.out.size(), error);
        break;
      case WriteKind::Append: {
        // A kept append survives only whole: if what waits cannot all be written out, the file
        // goes back to what it was before the open.
        bool kept = open.keep &&
                    writeFully(open.fd, open.out.data(), open.out.size(), error) ==
                        open.out.size() &&
                    ::fsync(open.fd) == 0;
        if (!kept && ::ftruncate(open.fd, open.startLength) == 0 && !open.removedTail.empty()) {
          (void)pwriteFully(open.fd, open.removedTail, open.startLength);
        }
        break;
      }
    }
  }
  if (open.kind == WriteKind::Replace && !open.temporaryPath.empty()) {
    ::unlink(open.temporaryPath.c_str());
  }
  open_.reset();
}

}  // namespace wall
