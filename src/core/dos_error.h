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

/// The error numbers this program reports.
namespace DosError {
inline constexpr int None = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int DiskWriteError = 101;
inline constexpr int FileNotOpen = 103;
inline constexpr int FileNotOpenForInput = 104;
inline constexpr int FileNotOpenForOutput = 105;
inline constexpr int MalformedNumber = 106;
inline constexpr int DiskWriteProtected = 150;
inline constexpr int DriveNotReady = 152;
inline constexpr int WriteFault = 160;
inline constexpr int ReadFault = 161;
inline constexpr int GeneralFailure = 162;
}  // namespace DosError

/// The meaning of `errorNumber` in words ("path not found"), as the table above names it.
const char* dosErrorMeaning(int errorNumber);

}  // namespace wall
