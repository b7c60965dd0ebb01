// Error numbers, and how the host's errors map onto them.
//
// Number  Meaning                          Host errors that give it
//   2     file not found                   ENOENT for the last component of a path
//   3     path not found                   ENOENT for a directory on the way, ENOTDIR,
//                                          ENAMETOOLONG, ELOOP
//   4     too many open files              EMFILE, ENFILE
//   5     access denied                    EACCES, EPERM, EISDIR, ETXTBSY, EEXIST; ENOSPC and
//                                          EDQUOT when a file is created
// 101     disk write error                 ENOSPC, EDQUOT, EFBIG on a write or close
// 103     file not open                    (the line file's own)
// 104     file not open for input          (the line file's own)
// 105     file not open for output         (the line file's own)
// 106     malformed number                 (the line file's and the console's own)
// 150     disk write-protected             EROFS
// 152     drive not ready                  ENXIO, ENODEV
// 160     write fault                      EIO on writing
// 161     read fault                       EIO on reading
// 162     general failure                  any other host error
#pragma once

namespace wall {

/// An error number of this program (the table above): a type of its own, so that a host's error
/// value (an errno, a Win32 code) never passes for one. Only a host's map makes one from those
/// (host/posix/host_error.h).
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

/// The error numbers by name: DosError::FileNotFound.
namespace DosError {
using enum ErrorNumber;
}  // namespace DosError

/// The number itself: the exit status, and the NNN of "Runtime error NNN".
constexpr int numberOf(ErrorNumber number) { return static_cast<int>(number); }

/// The meaning of `errorNumber` in words ("path not found"), as the table above names it.
const char* dosErrorMeaning(ErrorNumber errorNumber);

}  // namespace wall
