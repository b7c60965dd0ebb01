// How the host's errors (errno values) map onto the program's error numbers (the table in
// core/dos_error.h), and how they are put in words.
#pragma once

#include <string>
#include <string_view>

namespace wall {

/// What the program was doing when the host reported an error.
enum class HostCall {
  OpenFile,     ///< opening an existing file, where ENOENT means the last component is missing
  OpenOnWay,    ///< opening, where ENOENT means a directory on the way is missing
  CreateEntry,  ///< making a directory entry (a new or temporary file, a rename): ENOENT
                ///< there means a directory of the path is missing
  Read,
  Write,        ///< writing, flushing or closing a file open for writing
};

/// The error number for host error `hostErrno` met during `call`.
int dosErrorFromHost(int hostErrno, HostCall call);

/// The error number for host error `hostErrno` met during `call`.
int dosErrorFromHost(int hostErrno, HostCall call);

/// "cannot `operation` `file`: " and the host's own text for `hostErrno`.
std::string hostFailureWords(std::string_view operation, std::string_view file, int hostErrno);

}  // namespace wall
