// How the host's errors (errno values) map onto the program's error numbers (core/dos_error.h;
// the mapping is listed in wallspin(1), ERROR NUMBERS), and how they are put in words.
#pragma once

#include <string>
#include <string_view>

#include "core/dos_error.h"
#include "host/file_host.h"
#include "host/host_call.h"

namespace wall {

/// The error number for host error `hostErrno` met during `call`.
ErrorNumber dosErrorFromHost(int hostErrno, HostCall call);

/// "cannot `operation` `file`: " and the host's own text for `hostErrno`.
std::string hostFailureWords(std::string_view operation, std::string_view file, int hostErrno);

/// The failure of `operation` ("open", "write") with host error `hostErrno` met during `call`,
/// as the host's files report it (host/file_host.h); EINTR under a stop request is that request.
Failure failureOf(int hostErrno, HostCall call, std::string operation);

}  // namespace wall
