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
#include "host/run.h"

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
  Direct,   ///< a target that is no regular file (a device): written in place
};

constexpr ListEnd listEnd{endOfFileMark, markSearchLength};

// A refused open: its words kept for `failure`, its number given.
// An open refused by the host: `failure`, naming the file `path` as resolved.
Failure refusedOpen(Failure failure, std::string path) {
  // A host that found the file under another spelling (the case rule) names that one.
  if (failure.file.empty()) failure.file = std::move(path);
  return failure;
}

// An open of a file of no name, refused before the host is asked.
Failure noNameOpen() {
  Failure failure;
  failure.number = ErrorNumber::FileNotFound;
  failure.operation = "open";
  return failure;
}

[[noreturn]] void notOpen(const std::string& name, SourcePlace where) {
  fatalStop(ErrorNumber::FileNotOpen, "cannot close " + name + ": it is not open", where);
}

[[noreturn]] void notOpenForWriting(const std::string& name, SourcePlace where) {
  fatalStop(ErrorNumber::FileNotOpenForOutput,
            "cannot write " + name + ": it is not open for writing", where);
}

}  // namespace

// ---- LineReader

struct LineReader::Open {
  std::string path;  ///< the file as resolved: named in a failure's words
  std::unique_ptr<FileToRead> source;
  std::size_t line = 1;  ///< the line of the next byte, counted from 1
  std::size_t position = 0;
  std::size_t filled = 0;
  bool exhausted = false;
};

LineReader::LineReader(const Run& run) : run_(run) {}
LineReader::~LineReader() = default;

void LineReader::assign(std::string_view name, LineEnds ends) {
  name_ = std::string(name);
  ends_ = ends;
}

bool LineReader::isOpen() const {
  return open_ != nullptr;
}

FileIdentity LineReader::identity() const {
  if (!open_) return {};
  return open_->source->identity();
}

bool LineReader::metLoneLineFeed() const {
  return metLoneLineFeed_;
}

std::size_t LineReader::lineNumber() const {
  return open_ ? open_->line : 0;
}

bool LineReader::endsLine(int byte) const {
  return byte == carriageReturn || (byte == lineFeed && ends_ == LineEnds::DataFile);
}

Failure LineReader::openForReading(SourcePlace where) {
  if (open_) close(where);
  if (name_.empty()) return noNameOpen();
  std::string path = run_.resolveToOpen(name_);
  Failure failure;
  std::unique_ptr<FileToRead> source = run_.files().openToRead(path, failure);
  if (!source) return refusedOpen(std::move(failure), std::move(path));
  open_ = std::make_unique<Open>();
  std::string found = source->foundAt();
  open_->path = found.empty() ? std::move(path) : std::move(found);
  open_->source = std::move(source);
  metLoneLineFeed_ = false;
  if (!readBuffer_) readBuffer_ = std::make_unique_for_overwrite<char[]>(readBufferSize);
  return {};
}

void LineReader::close(SourcePlace where) {
  if (!open_) notOpen(name_, where);
  open_.reset();
}

void LineReader::requireOpen(SourcePlace where) {
  if (!open_) {
    fatalStop(ErrorNumber::FileNotOpenForInput,
              "cannot read " + name_ + ": it is not open for reading", where);
  }
}

bool LineReader::fillBuffer(SourcePlace where) {
  Open& open = *open_;
  if (open.position < open.filled) return true;
  if (open.exhausted) return false;
  if (breakKeyPressed()) breakStop();
  Failure failure;
  std::ptrdiff_t n = open.source->read(readBuffer_.get(), readBufferSize, failure);
  if (n < 0) {
    if (failure.stopRequested) breakStop();
    fatalStop(failure.number, failure.words(open.path), where);
  }
  open.position = 0;
  open.filled = static_cast<std::size_t>(n);
  if (n == 0) open.exhausted = true;
  return n > 0;
}

int LineReader::peekByte(SourcePlace where) {
  if (!fillBuffer(where)) return -1;
  return static_cast<unsigned char>(readBuffer_[open_->position]);
}

void LineReader::skipLineEnd(SourcePlace where) {
  // Up to and including the next line end (CR, CR LF, or in a data file a lone LF); never past
  // the end-of-file mark.
  const bool lineFeedEnds = ends_ == LineEnds::DataFile;
  for (;;) {
    if (!fillBuffer(where)) return;
    Open& open = *open_;
    const char* start = readBuffer_.get() + open.position;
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

Text LineReader::readLine(SourcePlace where) {
  requireOpen(where);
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

void LineReader::skipLine(SourcePlace where) {
  requireOpen(where);
  skipLineEnd(where);
}

bool LineReader::atEnd(SourcePlace where) {
  requireOpen(where);
  int byte = peekByte(where);
  return byte < 0 || byte == endOfFileMark;
}

std::int32_t LineReader::readInteger(SourcePlace where) {
  NumberRead number = readNumber(where);
  if (!number.found) return 0;
  if (!number.value) {
    fatalStop(ErrorNumber::MalformedNumber,
              open_->path + ", line " + std::to_string(number.lineNumber) + ": \"" + number.token +
                  "\" is not a whole number",
              where);
  }
  return *number.value;
}

NumberRead LineReader::readNumber(SourcePlace where) {
  requireOpen(where);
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

void LineReader::copyLinesTo(LineWriter& destination, SourcePlace where) {
  requireOpen(where);
  destination.write({}, where);  // a destination not open stops before anything is read
  // Line by line, every line whole and followed by CR LF, comes to this: the bytes up to the
  // end-of-file mark as they are, a lone CR given its LF, and CR LF after a last line without
  // one. So the bytes are copied in runs between CRs, not one line at a time.
  bool lineOpen = false;  // bytes of a line copied, its end not yet
  bool afterCr = false;   // a CR copied at the end of the last buffer, its LF not yet seen
  for (;;) {
    if (!fillBuffer(where)) break;
    Open& open = *open_;
    const char* start = readBuffer_.get() + open.position;
    std::size_t count = open.filled - open.position;
    if (afterCr) {
      afterCr = false;
      destination.write("\n", where);  // its own LF, or the one a lone CR gains
      if (start[0] == lineFeed) {
        ++open.position;
        continue;
      }
    }
    const void* mark = std::memchr(start, endOfFileMark, count);
    const std::size_t usable =
        mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - start) : count;
    // Lines that end in CR LF go on one run of bytes, written whole where a line end must be
    // mended or the buffer ends.
    std::size_t done = 0;     // written so far
    std::size_t scanned = 0;  // looked through for CRs so far
    while (scanned < usable) {
      const void* cr = std::memchr(start + scanned, carriageReturn, usable - scanned);
      if (!cr) {
        lineOpen = true;
        scanned = usable;
        break;
      }
      ++open.line;
      lineOpen = false;
      const std::size_t through =
          static_cast<std::size_t>(static_cast<const char*>(cr) - start) + 1;
      if (through < usable && start[through] == lineFeed) {
        scanned = through + 1;
        continue;
      }
      destination.write(std::string_view(start + done, through - done), where);
      done = scanned = through;
      if (through < count) {
        destination.write("\n", where);  // a lone CR (before another byte or the mark)
      } else {
        afterCr = true;  // the next buffer tells
      }
    }
    if (done < scanned) destination.write(std::string_view(start + done, scanned - done), where);
    open.position += scanned;
    if (mark) break;  // the mark stays unread, as the end of the file
  }
  if (afterCr) {
    destination.write("\n", where);
  } else if (lineOpen) {
    destination.write(control::lineEnd, where);
  }
}

// ---- LineWriter

struct LineWriter::Open {
  std::string path;  ///< the file as resolved: named in a failure's words
  WriteKind kind = WriteKind::Replace;
  std::string out;
  std::unique_ptr<FileToWrite> target;
  bool keep = false;
};

LineWriter::LineWriter(const Run& run) : run_(run) {}

LineWriter::~LineWriter() {
  abandon();
}

void LineWriter::assign(std::string_view name) {
  name_ = std::string(name);
}

bool LineWriter::isOpen() const {
  return open_ != nullptr;
}

void LineWriter::create(SourcePlace where) {
  if (Failure failure = createUnlessHeld(where)) {
    fatalStop(failure.number, failure.words(), where);
  }
}

Failure LineWriter::createUnlessHeld(SourcePlace where) {
  if (open_) close(where);
  if (name_.empty()) fatalStop(ErrorNumber::PathNotFound, "cannot create a file of no name", where);
  auto open = std::make_unique<Open>();
  open->path = run_.resolveToOpen(name_);
  Failure failure;
  open->target = run_.files().create(open->path, failure);
  if (!open->target) {
    // A host that found the file under another spelling (the case rule) names that one.
    if (failure.file.empty()) failure.file = open->path;
    if (!failure.held) fatalStop(failure.number, failure.words(), where);
    return failure;
  }
  if (std::string found = open->target->foundAt(); !found.empty()) open->path = std::move(found);
  open->kind = open->target->replaces() ? WriteKind::Replace : WriteKind::Direct;
  open_ = std::move(open);
  return {};
}

void LineWriter::requireOpen(SourcePlace where) {
  if (!open_) notOpenForWriting(name_, where);
}

void LineWriter::append(std::string_view bytes, SourcePlace where) {
  Open& open = *open_;
  while (!bytes.empty()) {
    std::size_t room = replaceBlockSize - open.out.size();
    std::size_t take = bytes.size() < room ? bytes.size() : room;
    open.out.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (open.out.size() == replaceBlockSize) writeOut(replaceBlockSize, where);
  }
}

void LineWriter::writeOut(std::size_t count, SourcePlace where) {
  Open& open = *open_;
  if (count == 0) return;
  Failure failure;
  std::size_t written = open.target->write(std::string_view(open.out.data(), count), true, failure);
  // What reached the file is no longer waiting, so that a stop never writes it twice.
  open.out.erase(0, written);
  if (failure.stopRequested) breakStop();
  if (failure) fatalStop(failure.number, failure.words(open.path), where);
}

void LineWriter::write(std::string_view text, SourcePlace where) {
  requireOpen(where);
  append(text, where);
}

void LineWriter::writeInteger(std::int32_t value, SourcePlace where) {
  requireOpen(where);
  append(std::to_string(value), where);
}

void LineWriter::writeLine(std::string_view text, SourcePlace where) {
  requireOpen(where);
  append(text, where);
  append(control::lineEnd, where);
}

void LineWriter::keepWritten() {
  if (open_) open_->keep = true;
}

void LineWriter::close(SourcePlace where) {
  closeWith(nullptr, where);
}

void LineWriter::closeInto(CommitBatch& batch, SourcePlace where) {
  // A file kept for a stop is put in place alone, as `close` does.
  closeWith(open_ && open_->kind == WriteKind::Replace && !open_->keep ? &batch : nullptr, where);
  if (batch.full()) batch.commit(where);
}

void LineWriter::closeWith(CommitBatch* batch, SourcePlace where) {
  if (!open_) notOpen(name_, where);
  Open& open = *open_;
  Failure failure;
  std::size_t written = open.target->write(open.out, true, failure);
  open.out.erase(0, written);
  if (!failure) failure = open.target->finish(true, batch);
  if (failure) {
    failure.operation = failure.naming ? "put in place" : "write";
    std::string words = failure.words(open.path);
    abandon();
    if (failure.stopRequested && breakKeyPressed()) breakStop();
    fatalStop(failure.number, std::move(words), where);
  }
  open_.reset();
}

void LineWriter::abandon() noexcept {
  if (!open_) return;
  Open& open = *open_;
  Failure ignored;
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
  }
  open_.reset();
}

// ---- ListAppender

struct ListAppender::Open {
  std::string path;  ///< the file as resolved: walked again at the commit
  std::string out;   ///< what waits for the commit
};

ListAppender::ListAppender(const Run& run) : run_(run) {}

// What waits was never committed: the list stays as it was.
ListAppender::~ListAppender() = default;

void ListAppender::assign(std::string_view name) {
  name_ = std::string(name);
}

bool ListAppender::isOpen() const {
  return open_ != nullptr;
}

void ListAppender::openAt(std::string path) {
  open_ = std::make_unique<Open>();
  open_->path = std::move(path);
}

Failure ListAppender::openForAppending(SourcePlace where) {
  if (open_) close(where);
  if (name_.empty()) return noNameOpen();
  std::string path = run_.resolve(name_);
  Failure failure = run_.files().checkAppend(path, true, listEnd);
  if (breakKeyPressed()) breakStop();
  if (failure) return refusedOpen(std::move(failure), std::move(path));
  openAt(std::move(path));
  return {};
}

void ListAppender::createForAppending(SourcePlace where) {
  if (open_) close(where);
  if (name_.empty()) fatalStop(ErrorNumber::PathNotFound, "cannot create a file of no name", where);
  std::string path = run_.resolve(name_);
  if (Failure failure = run_.files().checkAppend(path, false, listEnd)) {
    fatalStop(failure.number, failure.words(path), where);
  }
  openAt(std::move(path));
}

void ListAppender::requireOpen(SourcePlace where) {
  if (!open_) notOpenForWriting(name_, where);
}

void ListAppender::write(std::string_view text, SourcePlace where) {
  requireOpen(where);
  open_->out.append(text);
}

void ListAppender::writeInteger(std::int32_t value, SourcePlace where) {
  requireOpen(where);
  open_->out.append(std::to_string(value));
}

void ListAppender::writeLine(std::string_view text, SourcePlace where) {
  requireOpen(where);
  open_->out.append(text);
  open_->out.append(control::lineEnd);
}

void ListAppender::keepWritten(SourcePlace where) {
  keepWritten({}, where);
}

void ListAppender::keepWritten(const std::function<void()>& waiting, SourcePlace where) {
  if (!open_) return;
  Failure failure = commit(waiting);
  if (failure.stopRequested) {
    // Stopped while another session committed: nothing of this set reached the list.
    open_.reset();
    breakStop();
  }
  if (failure) {
    failure.operation = "add the set to";
    std::string words = failure.words(open_->path);
    open_.reset();
    fatalStop(failure.number, std::move(words), where);
  }
}

Failure ListAppender::commit(const std::function<void()>& waiting) {
  Open& open = *open_;
  if (open.out.empty()) return {};
  Failure failure = run_.files().commitAppend(open.path, open.out, listEnd, waiting);
  if (!failure) open.out.clear();
  return failure;
}

void ListAppender::close(SourcePlace where) {
  if (!open_) notOpen(name_, where);
  Failure failure = commit();
  if (failure) {
    failure.operation = failure.naming ? "put in place" : "write";
    std::string words = failure.words(open_->path);
    open_.reset();
    if (failure.stopRequested && breakKeyPressed()) breakStop();
    fatalStop(failure.number, std::move(words), where);
  }
  open_.reset();
}

// ---- A whole new list

Failure rewriteList(const Run& run, std::string_view name, const ListRewrite& rewrite,
                    const std::function<void()>& waiting) {
  std::string path = run.resolve(name);
  Failure failure = run.files().commitRewrite(path, listEnd, rewrite, waiting);
  if (failure && failure.file.empty()) failure.file = path;
  return failure;
}

}  // namespace wall
