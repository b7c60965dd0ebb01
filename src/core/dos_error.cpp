#include "core/dos_error.h"

#include <cerrno>

namespace wall {

int dosErrorFromHost(int hostErrno, HostCall call) {
  switch (hostErrno) {
    case 0:
      return DosError::None;
    case ENOENT:
      return call == HostCall::OpenOnWay || call == HostCall::CreateEntry ? DosError::PathNotFound
                                                                        : DosError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::PathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return DosError::AccessDenied;
    case ENOSPC:
    case EDQUOT:
      return call == HostCall::CreateEntry ? DosError::AccessDenied : DosError::DiskWriteError;
    case EFBIG:
      return call == HostCall::Write ? DosError::DiskWriteError : DosError::GeneralFailure;
    case EROFS:
      return DosError::DiskWriteProtected;
    case ENXIO:
    case ENODEV:
      return DosError::DriveNotReady;
    case EIO:
      return call == HostCall::Write || call == HostCall::CreateEntry ? DosError::WriteFault
                                                                     : DosError::ReadFault;
    default:
      return DosError::GeneralFailure;
  }
}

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
