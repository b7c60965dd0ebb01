// The two ways a program stops early: the fatal stop after an unexpected failure, and the
// break key. Both unwind the stack as an exception that only `runProgram` catches, so every
// file open for writing is put back in its defined state by its destructor and the terminal
// is restored before the program ends.
#pragma once

#include <functional>
#include <source_location>
#include <string>

namespace wall {

/// Where a fatal stop happened: the number of the source file and the line of the call.
struct StopPlace {
  unsigned segment = 0;  ///< the source file's number
  unsigned offset = 0;   ///< the line of the failing call
};

/// The place of the call at `where`.
StopPlace stopPlaceOf(const std::source_location& where);

/// "Runtime error NNN at SSSS:OOOO." followed by CR LF.
std::string fatalStopLine(int errorNumber, StopPlace place);

/// Thrown by `fatalStop`; caught only by `runProgram`.
struct FatalStop {
  int errorNumber;
  StopPlace place;
};

/// Thrown when the console acts on the break key; caught only by `runProgram`.
struct BreakStop {};

/// Ends the program at once with `errorNumber`, reporting the caller's place.
[[noreturn]] void fatalStop(int errorNumber,
                            std::source_location where = std::source_location::current());

/// Ends the program as the break key does (exit status 255).
[[noreturn]] void breakStop();

/// The exit status of a program stopped by the break key.
inline constexpr int breakExitStatus = 255;

/// Runs a program's `body` and gives its exit status. A fatal stop inside writes its line to
/// standard output (after `body`'s objects, the console among them, are gone) and gives the
/// error number; the break key gives 255.
int runProgram(const std::function<int()>& body);

}  // namespace wall
