/*
 * Turns an error number into fixed words through one switch; explanationLine falls back on them
 * when a stop has no text of its own. The results are string literals, so they stay valid for the
 * whole run and are not freed.
 */
#include "core/dos_error.h"

namespace wall {

const char* dosErrorMeaning(ErrorNumber errorNumber) {
  switch (errorNumber) {
    case ErrorNumber::None:
      return "no error";
    case ErrorNumber::FileNotFound:
      return "file not found";
    case ErrorNumber::PathNotFound:
      return "path not found";
    case ErrorNumber::TooManyOpenFiles:
      return "too many open files";
    case ErrorNumber::AccessDenied:
      return "access denied";
    case ErrorNumber::DiskWriteError:
      return "disk write error";
    case ErrorNumber::FileNotOpen:
      return "file not open";
    case ErrorNumber::FileNotOpenForInput:
      return "file not open for input";
    case ErrorNumber::FileNotOpenForOutput:
      return "file not open for output";
    case ErrorNumber::MalformedNumber:
      return "malformed number";
    case ErrorNumber::DiskWriteProtected:
      return "disk write-protected";
    case ErrorNumber::DriveNotReady:
      return "drive not ready";
    case ErrorNumber::WriteFault:
      return "write fault";
    case ErrorNumber::ReadFault:
      return "read fault";
    // GeneralFailure has no case of its own and lands here, as does a number outside the
    // enumeration, such as ErrorNumber{7}.
    default:
      return "general failure";
  }
}

}  // namespace wall
