// LineFile: every file of both programs is read, created or appended to through it.
//
// Lines end with CR or CR LF; a lone LF is an ordinary byte. Byte 26 is the end-of-file mark,
// never read past. A line read as a value keeps at most 255 bytes.
//
// Files open for writing never lose what was there before: a created file is written to a
// temporary file in the same directory and renamed over its name at `close`. A LineFile
// destroyed while open for writing, as it is when a fatal stop or the break key unwinds the
// program, leaves nothing half-written: a created file is dropped and the old one stays; an
// appended file is cut back to its old length, with any end-of-file mark that the open removed
// put back. After `keepWritten`, such a stop keeps what was written instead, whole or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "dos_error.h"
#include "text.h"

namespace wall {

/// A host error and what the program was doing when it came; error 0 for none.
struct HostFailure {
  int error = 0;
  HostCall call = HostCall::Write;
};

/// The state of a LineFile.
enum class LineFileState { Closed, Reading, Writing };

/// One file read or written line by line.
class LineFile {
 public:
  LineFile();
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  /// Names the file of a closed LineFile; opens and checks nothing.
  void assign(std::string_view name);

  /// Opens the named existing file for reading; returns 0 or the error number (state Closed).
  int openForReading(std::source_location where = std::source_location::current());
  /// Creates the file, replacing an existing one at `close`; a failure is a fatal stop.
  void create(std::source_location where = std::source_location::current());
  /// Opens an existing file to add to its end, cutting an end-of-file mark among its last
  /// 128 bytes; returns 0 or the error number (state Closed).
  int openForAppending(std::source_location where = std::source_location::current());

  /// Reads one line (its first 255 bytes) and skips its line end.
  Text readLine(std::source_location where = std::source_location::current());
  /// Skips the rest of the current line and its line end.
  void skipLine(std::source_location where = std::source_location::current());
  /// Skips separators (across lines) and reads one whole number; 0 at the end; 106 if malformed.
  std::int32_t readInteger(std::source_location where = std::source_location::current());
  /// True when no byte is left or the next byte is the end-of-file mark; consumes nothing.
  bool atEnd(std::source_location where = std::source_location::current());
  /// Copies every line up to the end (each line whole, however long) to `destination`, each
  /// followed by CR LF.
  void copyLinesTo(LineFile& destination,
                   std::source_location where = std::source_location::current());

  /// Writes the bytes of `text`.
  void write(std::string_view text, std::source_location where = std::source_location::current());
  /// Writes `value` in decimal.
  void writeInteger(std::int32_t value,
                    std::source_location where = std::source_location::current());
  /// Writes the bytes of `text`, then CR LF.
  void writeLine(std::string_view text,
                 std::source_location where = std::source_location::current());
  /// From now on a stop keeps what was written, whole, instead of undoing it: an appended file
  /// is not cut back, a created one is put in place.
  void keepWritten();

  /// Writes out what is buffered and closes the file (renaming a created file into place).
  void close(std::source_location where = std::source_location::current());

  /// The current state.
  LineFileState state() const;
  /// What the last refused open could not do, in words: the operation, the file as resolved
  /// and the host's error text; empty after an open that succeeded.
  const std::string& failure() const;

 private:
  struct Open;
  int refuse(int errorNumber, std::string words);
  std::string shownName() const;
  void closeIfOpen(std::source_location where);
  bool fillBuffer(std::source_location where);
  int peekByte(std::source_location where);
  void skipLineEnd(std::source_location where);
  void requireReading(std::source_location where);
  void requireWriting(std::source_location where);
  void append(std::string_view bytes, std::source_location where);
  void writeOut(std::size_t count, std::source_location where);
  HostFailure finishWriting() noexcept;
  void abandon() noexcept;

  std::string name_;
  std::unique_ptr<Open> open_;
  std::string readBuffer_;
  std::string failure_;
};

}  // namespace wall
