#include "host/linux/host_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/dos_error.h"
#include "host/break_key.h"

namespace wall {

ErrorNumber dosErrorFromHost(int hostErrno, HostCall call) {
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

std::string hostFailureWords(std::string_view operation, std::string_view file, int hostErrno) {
  std::string words = "cannot ";
  words += operation;
  words += ' ';
  words += file;
  words += ": ";
  words += std::strerror(hostErrno);
  return words;
}

Failure failureOf(int hostErrno, HostCall call, std::string operation) {
  Failure failure;
  failure.number = dosErrorFromHost(hostErrno, call);
  failure.operation = std::move(operation);
  failure.reason = std::strerror(hostErrno);
  failure.naming = call == HostCall::CreateEntry;
  failure.stopRequested = hostErrno == EINTR && breakKeyPressed();
  return failure;
}

}  // namespace wall
