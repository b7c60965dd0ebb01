#include "core/dos_error.h"

namespace wall {

const char* dosErrorMeaning(int errorNumber) {
  switch (errorNumber) {
    case DosError::None:
      return "no error";
    case DosError::FileNotFound:
      return "file not found";
    case DosError::PathNotFound:
      return "path not found";
    case DosError::TooManyOpenFiles:
      return "too many open files";
    case DosError::AccessDenied:
      return "access denied";
    case DosError::DiskWriteError:
      return "disk write error";
    case DosError::FileNotOpen:
      return "file not open";
    case DosError::FileNotOpenForInput:
      return "file not open for input";
    case DosError::FileNotOpenForOutput:
      return "file not open for output";
    case DosError::MalformedNumber:
      return "malformed number";
    case DosError::DiskWriteProtected:
      return "disk write-protected";
    case DosError::DriveNotReady:
      return "drive not ready";
    case DosError::WriteFault:
      return "write fault";
    case DosError::ReadFault:
      return "read fault";
    default:
      return "general failure";
  }
}

}  // namespace wall
