// The line rules over the host's files (host/file_host.h): lines, numbers and the end-of-file
// mark are read and written here; how a file is opened, replaced durably and appended to whole is
// the host's.
#include "data/line_file.h"

#include <cstring>
#include <utility>

#include "core/control_codes.h"
#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "core/whole_number.h"
#include "host/break_key.h"
#include "host/commit_batch.h"
#include "host/file_host.h"

namespace wall {
namespace {

constexpr char carriageReturn = control::carriageReturn;
constexpr char lineFeed = control::lineFeed;
constexpr char endOfFileMark = control::endOfFileMark;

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

constexpr ListEnd listEnd{endOfFileMark, markSearchLength};

}  // namespace

struct LineFile::Open {
  LineFileState state = LineFileState::Closed;
  std::string path;  ///< the file as resolved: named in a failure's words; walked again at an append's commit
  // Reading.
  std::unique_ptr<FileToRead> source;
  std::size_t line = 1;  ///< the line of the next byte, counted from 1
  std::size_t position = 0;
  std::size_t filled = 0;
  bool exhausted = false;
  // Writing.
  WriteKind kind = WriteKind::Replace;
  std::string out;
  std::unique_ptr<FileToWrite> target;  ///< null for an append, which the host commits whole
  bool keep = false;
};

LineFile::LineFile() = default;

LineFile::~LineFile() { abandon(); }

LineFileState LineFile::state() const {
  return open_ ? open_->state : LineFileState::Closed;
}

FileIdentity LineFile::identity() const {
  if (!open_ || open_->state != LineFileState::Reading) return {};
  return open_->source->identity();
}

void LineFile::assign(std::string_view name, LineEnds ends) {
  name_ = std::string(name);
  ends_ = ends;
}

bool LineFile::metLoneLineFeed() const { return metLoneLineFeed_; }

bool LineFile::endsLine(int byte) const {
  return byte == carriageReturn || (byte == lineFeed && ends_ == LineEnds::DataFile);
}

const std::string& LineFile::failure() const { return failure_; }

ErrorNumber LineFile::refuse(ErrorNumber errorNumber, std::string words) {
  failure_ = std::move(words);
  return errorNumber;
}

std::string LineFile::shownName() const { return open_ ? open_->path : name_; }

void LineFile::closeIfOpen(SourcePlace where) {
  if (open_) close(where);
}

ErrorNumber LineFile::openForReading(SourcePlace where) {
  closeIfOpen(where);
  failure_.clear();
  if (name_.empty()) return refuse(DosError::FileNotFound, "cannot open a file of no name");
  std::string path = fileHost().resolve(name_);
  HostFailure failure;
  std::unique_ptr<FileToRead> source = fileHost().openToRead(path, failure);
  if (!source) return refuse(failure.number, failure.words(path));
  open_ = std::make_unique<Open>();
  open_->path = std::move(path);
  open_->source = std::move(source);
  open_->state = LineFileState::Reading;
  metLoneLineFeed_ = false;
  if (readBuffer_.size() != readBufferSize) readBuffer_.assign(readBufferSize, '\0');
  return DosError::None;
}

void LineFile::create(SourcePlace where) {
  closeIfOpen(where);
  if (name_.empty()) fatalStop(DosError::PathNotFound, "cannot create a file of no name", where);
  auto open = std::make_unique<Open>();
  open->state = LineFileState::Writing;
  open->path = fileHost().resolve(name_);
  HostFailure failure;
  open->target = fileHost().create(open->path, failure);
  if (!open->target) fatalStop(failure.number, failure.words(open->path), where);
  open->kind = open->target->replaces() ? WriteKind::Replace : WriteKind::Direct;
  open_ = std::move(open);
}

ErrorNumber LineFile::openForAppending(SourcePlace where) {
  closeIfOpen(where);
  failure_.clear();
  if (name_.empty()) return refuse(DosError::FileNotFound, "cannot open a file of no name");
  std::string path = fileHost().resolve(name_);
  HostFailure failure = fileHost().checkAppend(path, true, listEnd);
  if (breakKeyPressed()) breakStop();
  if (failure) return refuse(failure.number, failure.words(path));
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
  std::string path = fileHost().resolve(name_);
  if (HostFailure failure = fileHost().checkAppend(path, false, listEnd)) {
    fatalStop(failure.number, failure.words(path), where);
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
  if (breakKeyPressed()) breakStop();
  HostFailure failure;
  std::ptrdiff_t n = open.source->read(readBuffer_.data(), readBuffer_.size(), failure);
  if (n < 0) {
    if (failure.stopRequested) breakStop();
    fatalStop(failure.number, failure.words(open.path), where);
  }
  open.position = 0;
  open.filled = static_cast<std::size_t>(n);
  if (n == 0) open.exhausted = true;
  return n > 0;
}

int LineFile::peekByte(SourcePlace where) {
  if (!fillBuffer(where)) return -1;
  return static_cast<unsigned char>(readBuffer_[open_->position]);
}

void LineFile::skipLineEnd(SourcePlace where) {
  // Up to and including the next line end (CR, CR LF, or in a data file a lone LF); never past
  // the end-of-file mark.
  const bool lineFeedEnds = ends_ == LineEnds::DataFile;
  for (;;) {
    if (!fillBuffer(where)) return;
    Open& open = *open_;
    const char* start = readBuffer_.data() + open.position;
    std::size_t count = open.filled - open.position;
    const char* stop = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
      if (start[i] == carriageReturn || start[i] == endOfFileMark ||
          (lineFeedEnds && start[i] == lineFeed)) {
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
    if (*stop == lineFeed) {
      metLoneLineFeed_ = true;
      return;
    }
    if (peekByte(where) == lineFeed) ++open_->position;
    return;
  }
}

Text LineFile::readLine(SourcePlace where) {
  requireReading(where);
  Text line;
  while (line.size() < maxTextLength) {
    int byte = peekByte(where);
    if (byte < 0 || endsLine(byte) || byte == endOfFileMark) break;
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
  NumberRead number = readNumber(where);
  if (!number.found) return 0;
  if (!number.value) {
    fatalStop(DosError::MalformedNumber,
              open_->path + ", line " + std::to_string(number.lineNumber) + ": \"" +
                  number.token + "\" is not a whole number",
              where);
  }
  return *number.value;
}

NumberRead LineFile::readNumber(SourcePlace where) {
  requireReading(where);
  NumberRead number;
  int byte = peekByte(where);
  int previous = -1;
  while (byte >= 0 && isNumberSeparator(static_cast<unsigned char>(byte))) {
    if (byte == carriageReturn || (endsLine(byte) && previous != carriageReturn)) {
      ++open_->line;
      if (byte == lineFeed) metLoneLineFeed_ = true;
    }
    if (byte == carriageReturn || byte == lineFeed) {
      number.lead.clear();
    } else if (number.lead.size() < maxTextLength) {
      number.lead.push_back(static_cast<char>(byte));
    }
    previous = byte;
    ++open_->position;
    byte = peekByte(where);
  }
  if (byte < 0 || byte == endOfFileMark) return NumberRead();
  number.found = true;
  number.lineNumber = open_->line;
  while (byte > 32 && number.token.size() < maxNumberTokenLength) {
    number.token.push_back(static_cast<char>(byte));
    ++open_->position;
    byte = peekByte(where);
  }
  number.value = parseWholeNumber(number.token);
  return number;
}

std::size_t LineFile::lineNumber() const { return open_ ? open_->line : 0; }

void LineFile::copyLinesTo(LineFile& destination, SourcePlace where) {
  requireReading(where);
  destination.requireWriting(where);
  // Line by line, every line whole and followed by CR LF, comes to this: the bytes up to the
  // end-of-file mark as they are, a lone CR given its LF, and CR LF after a last line without
  // one. So the bytes are copied in runs between CRs, not one line at a time.
  bool lineOpen = false;  // bytes of a line copied, its end not yet
  bool afterCr = false;   // a CR copied at the end of the last buffer, its LF not yet seen
  for (;;) {
    if (!fillBuffer(where)) break;
    Open& open = *open_;
    const char* start = readBuffer_.data() + open.position;
    std::size_t count = open.filled - open.position;
    if (afterCr) {
      afterCr = false;
      destination.append("\n", where);  // its own LF, or the one a lone CR gains
      if (start[0] == lineFeed) {
        ++open.position;
        continue;
      }
    }
    const void* mark = std::memchr(start, endOfFileMark, count);
    const std::size_t usable =
        mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - start) : count;
    std::size_t done = 0;
    while (done < usable) {
      const void* cr = std::memchr(start + done, carriageReturn, usable - done);
      if (!cr) {
        destination.append(std::string_view(start + done, usable - done), where);
        lineOpen = true;
        done = usable;
        break;
      }
      ++open.line;
      lineOpen = false;
      std::size_t through = static_cast<std::size_t>(static_cast<const char*>(cr) - start) + 1;
      if (through < usable && start[through] == lineFeed) ++through;
      destination.append(std::string_view(start + done, through - done), where);
      done = through;
      if (start[through - 1] == lineFeed) continue;
      if (through < count) {
        destination.append("\n", where);  // a lone CR (before another byte or the mark)
      } else {
        afterCr = true;  // the next buffer tells
      }
    }
    open.position += done;
    if (mark) break;  // the mark stays unread, as the end of the file
  }
  if (afterCr) {
    destination.append("\n", where);
  } else if (lineOpen) {
    destination.append(control::lineEnd, where);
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
  HostFailure failure;
  std::size_t written =
      open.target->write(std::string_view(open.out.data(), count), true, failure);
  // What reached the file is no longer waiting, so that a stop never writes it twice.
  open.out.erase(0, written);
  if (failure.stopRequested) breakStop();
  if (failure) fatalStop(failure.number, failure.words(open.path), where);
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
  append(control::lineEnd, where);
}

void LineFile::keepWritten(SourcePlace where) {
  keepWritten({}, where);
}

void LineFile::keepWritten(const std::function<void()>& waiting, SourcePlace where) {
  if (!open_ || open_->state != LineFileState::Writing) return;
  if (open_->kind != WriteKind::Append) {
    open_->keep = true;
    return;
  }
  HostFailure failure = commitAppend(waiting);
  if (failure.stopRequested) {
    // Stopped while another session committed: nothing of this set reached the list.
    abandon();
    breakStop();
  }
  if (failure) {
    failure.operation = "add the set to";
    std::string words = failure.words(open_->path);
    abandon();
    fatalStop(failure.number, std::move(words), where);
  }
}

HostFailure LineFile::commitAppend(const std::function<void()>& waiting) {
  Open& open = *open_;
  if (open.out.empty()) return {};
  HostFailure failure = fileHost().commitAppend(open.path, open.out, listEnd, waiting);
  if (!failure) open.out.clear();
  return failure;
}

HostFailure LineFile::finishWriting(bool honourStop, CommitBatch* batch) noexcept {
  Open& open = *open_;
  if (open.kind == WriteKind::Append) return commitAppend();
  HostFailure failure;
  std::size_t written = open.target->write(open.out, honourStop, failure);
  open.out.erase(0, written);
  if (failure) return failure;
  return open.target->finish(honourStop, batch);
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
    if (failure) {
      failure.operation = failure.naming ? "put in place" : "write";
      std::string words = failure.words(open_->path);
      abandon();
      if (failure.stopRequested && breakKeyPressed()) breakStop();
      fatalStop(failure.number, std::move(words), where);
    }
  }
  open_.reset();
}

void LineFile::abandon() noexcept {
  if (!open_) return;
  Open& open = *open_;
  if (open.state == LineFileState::Writing && open.target) {
    HostFailure ignored;
    switch (open.kind) {
      case WriteKind::Replace:
        // A kept file is put in place whole, or not at all; otherwise it is dropped.
        if (open.keep) {
          (void)open.target->write(open.out, false, ignored);
          if (!ignored) (void)open.target->finish(false, nullptr);
        }
        break;
      case WriteKind::Direct:
        (void)open.target->write(open.out, true, ignored);
        break;
      case WriteKind::Append:
        // What waits was never committed: the list stays as it was.
        break;
    }
  }
  open_.reset();
}

}  // namespace wall
