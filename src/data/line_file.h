// Every file of both programs is read, created or appended to through one of three classes:
// LineReader reads a file line by line, LineWriter creates (replaces) one, ListAppender adds to
// the screen-set list. Each offers only what can be done with a file opened its way, so that a
// read of a file open for writing, or a write to one open for reading, does not compile.
//
// Lines end with CR or CR LF; in a screen a lone LF is an ordinary byte, in the two data files
// it ends a line too (LineEnds). Byte 26 is the end-of-file mark, never read past. A line read
// as a value keeps at most 255 bytes. An append removes a mark only among the file's last 128
// bytes. kept: see doc/COMPATIBILITY.md, "A lone LF stays inside a screen's line", "Nothing is
// read past the end-of-file mark", "The mark is removed only near the end".
//
// Files open for writing never lose what was there before: a created file is put in place whole
// at `close`; what is appended waits in memory and is committed whole at `keepWritten` or
// `close`. A LineWriter or ListAppender destroyed while open (a fatal stop or the break key
// unwinding the program) leaves the file as it was, except what `keepWritten` already committed.
// A created file may instead be closed into a CommitBatch (commit_batch.h). How the host does
// it: doc/DESIGN.md, "The durability protocol".
//
// Errors 103-105 are left for a file used while it is not open (before its open or after its
// close), which no caller of the programs does: 103 a close of a file not open, 104 a read of a
// LineReader not open, 105 a write to a LineWriter or ListAppender not open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/dos_error.h"
#include "core/source_place.h"
#include "core/text.h"
#include "host/file_host.h"

namespace wall {

class CommitBatch;
class Run;
class LineWriter;

/// What ends a line read: CR and CR LF always; a lone LF only in a data file.
enum class LineEnds {
  Screen,    ///< a lone LF is a byte of its line (screens are copied as they are)
  DataFile,  ///< a lone LF ends a line, as an editor on Linux writes them
};

/// A whole number as `LineReader::readNumber` finds it.
struct NumberRead {
  bool found = false;                 ///< false when the file ended first (read as 0)
  std::size_t lineNumber = 0;         ///< the line its token stands on, counted from 1
  Text lead;                          ///< the separators before the token on that line
  std::string token;                  ///< the word read as the number (at most 32 bytes)
  std::optional<std::int32_t> value;  ///< empty when the token is no whole number
};

/// A file read line by line.
class LineReader {
 public:
  /// Reads or writes the files of `run`, which outlives it.
  explicit LineReader(const Run& run);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// Names the file, read by the line ends `ends`; opens and checks nothing.
  void assign(std::string_view name, LineEnds ends = LineEnds::Screen);
  /// Opens the named existing file for reading (closing it first if open); returns no failure,
  /// or the failure (its error number and, in `words()`, the operation, the file as resolved
  /// and the host's error text), and stays closed.
  Failure openForReading(SourcePlace where = SourcePlace::current());

  /// Reads one line (its first 255 bytes) and skips its line end.
  Text readLine(SourcePlace where = SourcePlace::current());
  /// Skips the rest of the current line and its line end.
  void skipLine(SourcePlace where = SourcePlace::current());
  /// Skips separators (across lines) and reads one whole number; 0 at the end; 106 if malformed.
  std::int32_t readInteger(SourcePlace where = SourcePlace::current());
  /// Reads as `readInteger` does, but gives a malformed number as such instead of stopping.
  NumberRead readNumber(SourcePlace where = SourcePlace::current());
  /// True when no byte is left or the next byte is the end-of-file mark; consumes nothing.
  bool atEnd(SourcePlace where = SourcePlace::current());
  /// Copies every line up to the end (each line whole, however long) to `destination`, each
  /// followed by CR LF.
  void copyLinesTo(LineWriter& destination, SourcePlace where = SourcePlace::current());
  /// Closes the file.
  void close(SourcePlace where = SourcePlace::current());

  /// True while the file is open.
  bool isOpen() const;
  /// The line of the next byte to read, counted from 1.
  std::size_t lineNumber() const;
  /// The file open for reading ({} when none, or when it cannot be told).
  FileIdentity identity() const;
  /// True once a lone LF ended a line read (only a data file's can).
  bool metLoneLineFeed() const;

 private:
  struct Open;
  bool fillBuffer(SourcePlace where);
  int peekByte(SourcePlace where);
  void skipLineEnd(SourcePlace where);
  bool endsLine(int byte) const;
  void requireOpen(SourcePlace where);

  const Run& run_;
  std::string name_;
  LineEnds ends_ = LineEnds::Screen;
  bool metLoneLineFeed_ = false;
  std::unique_ptr<Open> open_;
  std::unique_ptr<char[]> readBuffer_;  ///< made at the first open, and not filled before a read
};

/// A file created whole: written to a new file that replaces the old one at `close`.
class LineWriter {
 public:
  /// Reads or writes the files of `run`, which outlives it.
  explicit LineWriter(const Run& run);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  /// Names the file; opens and checks nothing.
  void assign(std::string_view name);
  /// Creates the file (closing it first if open), replacing an existing one at `close`; a
  /// failure is a fatal stop.
  void create(SourcePlace where = SourcePlace::current());
  /// As create, but a file another process holds (Failure::held) is not a fatal stop: its
  /// failure is given, and nothing is open. Empty when the file was created.
  Failure createUnlessHeld(SourcePlace where = SourcePlace::current());

  /// Writes the bytes of `text`.
  void write(std::string_view text, SourcePlace where = SourcePlace::current());
  /// Writes `value` in decimal.
  void writeInteger(std::int32_t value, SourcePlace where = SourcePlace::current());
  /// Writes the bytes of `text`, then CR LF.
  void writeLine(std::string_view text, SourcePlace where = SourcePlace::current());
  /// From now on a stop puts the file in place, whole, instead of dropping it.
  void keepWritten();

  /// Writes out what is buffered and renames the file into place.
  void close(SourcePlace where = SourcePlace::current());
  /// As `close`, but the file waits in `batch` to be put in place with the others (and the
  /// batch is committed once full); a kept file is put in place alone, as by `close`.
  void closeInto(CommitBatch& batch, SourcePlace where = SourcePlace::current());

  /// True while the file is open.
  bool isOpen() const;

 private:
  struct Open;
  void requireOpen(SourcePlace where);
  void append(std::string_view bytes, SourcePlace where);
  void writeOut(std::size_t count, SourcePlace where);
  void closeWith(CommitBatch* batch, SourcePlace where);
  void abandon() noexcept;

  const Run& run_;
  std::string name_;
  std::unique_ptr<Open> open_;
};

/// The screen-set list, added to at its end: what is written waits in memory and is committed
/// whole, so that the list only ever holds whole sets.
class ListAppender {
 public:
  /// Reads or writes the files of `run`, which outlives it.
  explicit ListAppender(const Run& run);
  ~ListAppender();
  ListAppender(const ListAppender&) = delete;
  ListAppender& operator=(const ListAppender&) = delete;

  /// Names the file; opens and checks nothing.
  void assign(std::string_view name);
  /// Opens an existing file to add to its end (closing it first if open), after the content up
  /// to an end-of-file mark among its last 128 bytes; changes nothing until the commit; returns
  /// no failure, or the failure as `LineReader::openForReading` does (and stays closed).
  Failure openForAppending(SourcePlace where = SourcePlace::current());
  /// For a file that `openForAppending` found missing: creates it at the commit, or adds to it
  /// if another session created it meanwhile; a directory that cannot take it is a fatal stop.
  void createForAppending(SourcePlace where = SourcePlace::current());

  /// Writes the bytes of `text`.
  void write(std::string_view text, SourcePlace where = SourcePlace::current());
  /// Writes `value` in decimal.
  void writeInteger(std::int32_t value, SourcePlace where = SourcePlace::current());
  /// Writes the bytes of `text`, then CR LF.
  void writeLine(std::string_view text, SourcePlace where = SourcePlace::current());
  /// Commits what was written so far, durably (a failure is a fatal stop).
  void keepWritten(SourcePlace where = SourcePlace::current());
  /// The same; when another session's commit holds the lock, calls `waiting` once before it
  /// waits for it. The break key during that wait is a break stop, with nothing committed.
  void keepWritten(const std::function<void()>& waiting,
                   SourcePlace where = SourcePlace::current());

  /// Commits what waits and closes the file.
  void close(SourcePlace where = SourcePlace::current());

  /// True while the file is open.
  bool isOpen() const;

 private:
  struct Open;
  void requireOpen(SourcePlace where);
  Failure commit(const std::function<void()>& waiting = {});
  void openAt(std::string path);

  const Run& run_;
  std::string name_;
  std::unique_ptr<Open> open_;
};

/// Replaces the screen-set list `name` of `run` whole, under its lock, with what `rewrite` makes of
/// its content as it is then (up to its end-of-file mark among its last 128 bytes): durably, every
/// reader seeing the old list or the new one whole. Gives no failure, or the failure (the file
/// as resolved named in it), `rewrite`'s own included, with the list as it was. `waiting` as for
/// `ListAppender::keepWritten`.
Failure rewriteList(const Run& run, std::string_view name, const ListRewrite& rewrite,
                    const std::function<void()>& waiting = {});

}  // namespace wall
