// Error numbers: the numbers of a fatal stop and the exit status, by name. What each means, and
// which host errors give it, is listed once, in wallspin(1), ERROR NUMBERS (doc/wallspin.1); the
// hosts' maps are host/linux/host_error.cpp and host/windows/host_error.cpp.
#pragma once

namespace wall {

/// An error number of this program: a type of its own, so that a host's error
/// value (an errno, a Win32 code) never passes for one. Only a host's map makes one from those
/// (host/linux/host_error.h).
enum class ErrorNumber : int {
  None = 0,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  DiskWriteError = 101,
  FileNotOpen = 103,
  FileNotOpenForInput = 104,
  FileNotOpenForOutput = 105,
  MalformedNumber = 106,
  DiskWriteProtected = 150,
  DriveNotReady = 152,
  WriteFault = 160,
  ReadFault = 161,
  GeneralFailure = 162,
};

/// The number itself: the exit status, and the NNN of "Runtime error NNN".
constexpr int numberOf(ErrorNumber number) {
  return static_cast<int>(number);
}

/// The meaning of `errorNumber` in words ("path not found"), as wallspin(1) names it.
const char* dosErrorMeaning(ErrorNumber errorNumber);

}  // namespace wall
