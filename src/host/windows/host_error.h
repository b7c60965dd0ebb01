// Windows errors mapped onto the program's error numbers (core/dos_error.h), and their words.
//
// Win32 code                                         number
//   2 file not found, 3 path not found,                 the same number: Windows kept DOS's
//   4 too many open files, 5 access denied
//   15 invalid drive, 53 bad network path, 67 bad     3
//   network name, 123 invalid name, 161 bad path,
//   206 name too long, 267 not a directory
//   32 sharing violation, 33 lock violation (after     5
//   the brief retries), 80 and 183 file exists,
//   1920 cannot access the file
//   39 handle disk full, 112 disk full, 1295 quota    101 on a write or flush; 5 when a file is
//                                                     created (no room for its entry)
//   19 write protected                                150
//   21 not ready, 1112 no media                       152
//   30 read fault, 23 data error (CRC)                161
//   29 write fault                                    160
//   1117 device I/O error                             161 on a read, 160 on a write
//   any other                                         162
#pragma once

#include <windows.h>

#include <string>

#include "core/dos_error.h"
#include "host/host_call.h"

namespace wall {

/// The error number for Win32 error `code` met during `call`.
ErrorNumber dosErrorFromWin32(DWORD code, HostCall call);

/// The system's words for Win32 error `code`, in UTF-8, without a closing period or line end.
std::string win32Words(DWORD code);

/// True for the errors of a file that another process holds open without sharing it: worth a
/// brief wait and another try.
bool heldByAnotherProcess(DWORD code);

}  // namespace wall
