/*
 * Turns a failure anywhere below `runProgram` into an exception, and that exception into an exit
 * status. `fatalStop` records the error number and the caller's place, and the throw unwinds to
 * `runProgram`, which formats the message only once the body's objects are destroyed. A break
 * takes the same way out but prints nothing.
 */
#include "fatal_stop.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "dos_error.h"

namespace wall {
namespace {

// Source files that can report a fatal stop, numbered for the place in its message. A file not
// listed gets a number from its name, so the place still tells files apart.
constexpr std::string_view numberedFiles[] = {
    "fatal_stop.cpp",       // 0001
    "line_file.cpp",        // 0002
    "console.cpp",          // 0003
    "typed_input.cpp",      // 0004
    "rotation.cpp",         // 0005
    "menu.cpp",             // 0006
    "config_entry.cpp",     // 0007
    "screen_set_entry.cpp", // 0008
    "main.cpp",             // 0009
};

// Gives the 1-based position in the table, so reordering entries changes the numbers users see.
// Directories are ignored, which makes files of the same name share a number.
unsigned fileNumber(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::size_t i = 0; i < std::size(numberedFiles); ++i) {
    if (numberedFiles[i] == name) return static_cast<unsigned>(i + 1);
  }
  unsigned hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // Bit 12 is cleared and then set, so a hashed number is at least 0x1000 and cannot equal a table
  // number: 0x2345 becomes 0x3345.
  return 0x1000u | (hash & 0xEFFFu);
}

}  // namespace

StopPlace stopPlaceOf(const std::source_location& where) {
  return StopPlace{fileNumber(where.file_name()), static_cast<unsigned>(where.line()) & 0xFFFFu};
}

std::string fatalStopLine(int errorNumber, StopPlace place) {
  // The longest text, with an 11-character error number, is 41 characters and the closing null, so
  // nothing is cut off.
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", errorNumber,
                place.segment & 0xFFFFu, place.offset & 0xFFFFu);
  return line;
}

void fatalStop(int errorNumber, std::source_location where) {
  throw FatalStop{errorNumber, stopPlaceOf(where)};
}

void breakStop() { throw BreakStop{}; }

int runProgram(const std::function<int()>& body) {
  // Filled in by the handlers so that the message is written in one place after them.
  FatalStop stop{};
  try {
    return body();
  } catch (const FatalStop& fatal) {
    stop = fatal;
  } catch (const BreakStop&) {
    return breakExitStatus;
  } catch (const std::bad_alloc&) {
    // The place is this handler's own line, not that of the failed allocation; it differs from the
    // line in the next handler, so the message still tells the two apart.
    stop = FatalStop{DosError::GeneralFailure, stopPlaceOf(std::source_location::current())};
  } catch (const std::exception&) {
    stop = FatalStop{DosError::GeneralFailure, stopPlaceOf(std::source_location::current())};
  }
  std::string line = fatalStopLine(stop.errorNumber, stop.place);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return stop.errorNumber;
}

}  // namespace wall
