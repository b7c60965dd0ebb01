// Windows errors mapped onto the program's error numbers (core/dos_error.h), and their words.
// Win32 codes 2 to 5 are DOS's own numbers; the rest map as host_error.cpp says, and as
// wallspin(1), ERROR NUMBERS, lists them.
#pragma once

#include <windows.h>

#include <string>

#include "core/dos_error.h"
#include "core/failure.h"
#include "host/host_call.h"

namespace wall {

/// The error number for Win32 error `code` met during `call`.
ErrorNumber dosErrorFromWin32(DWORD code, HostCall call);

/// The system's words for Win32 error `code`, in UTF-8, without a closing period or line end.
std::string win32Words(DWORD code);

/// The failure of `operation` ("open", "write") with Win32 error `code` met during `call`.
Failure failureOf(DWORD code, HostCall call, std::string operation);

/// True for the errors of a file that another process holds open without sharing it: worth a
/// brief wait and another try.
bool heldByAnotherProcess(DWORD code);

}  // namespace wall
