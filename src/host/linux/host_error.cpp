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
      return ErrorNumber::None;
    case ENOENT:
      return call == HostCall::OpenOnWay || call == HostCall::CreateEntry
                 ? ErrorNumber::PathNotFound
                 : ErrorNumber::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ErrorNumber::PathNotFound;
    case EMFILE:
    case ENFILE:
      return ErrorNumber::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return ErrorNumber::AccessDenied;
    case ENOSPC:
    case EDQUOT:
      return call == HostCall::CreateEntry ? ErrorNumber::AccessDenied
                                           : ErrorNumber::DiskWriteError;
    case EFBIG:
      return call == HostCall::Write ? ErrorNumber::DiskWriteError : ErrorNumber::GeneralFailure;
    case EROFS:
      return ErrorNumber::DiskWriteProtected;
    case ENXIO:
    case ENODEV:
      return ErrorNumber::DriveNotReady;
    case EIO:
      return call == HostCall::Write || call == HostCall::CreateEntry ? ErrorNumber::WriteFault
                                                                      : ErrorNumber::ReadFault;
    default:
      return ErrorNumber::GeneralFailure;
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
