/*
 * Turns a Win32 error code, together with the kind of host call that met it, into the program's
 * Failure. failureOf joins the two halves: dosErrorFromWin32 picks the number and win32Words
 * fetches the text. The call matters because one code can mean different numbers, depending on
 * what was being done. None of these functions reads the thread's last error, so the caller must
 * fetch the code before another system call replaces it.
 */
#include "host/windows/host_error.h"

#include <utility>

namespace wall {
namespace {

constexpr DWORD diskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, which MinGW leaves out

}  // namespace

ErrorNumber dosErrorFromWin32(DWORD code, HostCall call) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      // A missing name is error 2 when the file itself was being opened; met in another call, such
      // as OpenOnWay, it is 3.
      return call == HostCall::OpenFile ? ErrorNumber::FileNotFound : ErrorNumber::PathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return ErrorNumber::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return ErrorNumber::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANT_ACCESS_FILE:
      return ErrorNumber::AccessDenied;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case diskQuotaExceeded:
      // A full disk is a disk write error (101) during a transfer, but access denied (5) when an
      // entry cannot be created.
      return call == HostCall::Write || call == HostCall::Read ? ErrorNumber::DiskWriteError
                                                               : ErrorNumber::AccessDenied;
    case ERROR_WRITE_PROTECT:
      return ErrorNumber::DiskWriteProtected;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return ErrorNumber::DriveNotReady;
    case ERROR_READ_FAULT:
    case ERROR_CRC:
      return ErrorNumber::ReadFault;
    case ERROR_WRITE_FAULT:
      return ErrorNumber::WriteFault;
    case ERROR_IO_DEVICE:
      // Calls other than Read, opening included, count as a write fault here.
      return call == HostCall::Read ? ErrorNumber::ReadFault : ErrorNumber::WriteFault;
    default:
      return ErrorNumber::GeneralFailure;
  }
}

std::string win32Words(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address through the cast pointer, so it must go
  // back through LocalFree. Inserts are ignored because no arguments are passed for placeholders
  // such as %1. The text is in the user's language, so nothing should compare it.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string words;
  if (length > 0 && text) {
    // The first conversion only measures. The explicit length keeps a terminating null out of the
    // result.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                           nullptr, nullptr);
    words.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    if (size > 0) {
      ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), words.data(), size, nullptr,
                            nullptr);
    }
  }
  if (text) ::LocalFree(text);
  // System messages usually end in a period and CR LF, so the characters are stripped from the
  // back in whatever order they come.
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  if (words.empty()) words = "Windows error " + std::to_string(code);
  return words;
}

bool heldByAnotherProcess(DWORD code) {
  // Both codes also map to AccessDenied, so this has to be asked of the Win32 code, before the
  // conversion loses the difference.
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

Failure failureOf(DWORD code, HostCall call, std::string operation) {
  Failure failure;
  failure.number = dosErrorFromWin32(code, call);
  failure.operation = std::move(operation);
  failure.reason = win32Words(code);
  // Set for CreateEntry alone.
  failure.naming = call == HostCall::CreateEntry;
  return failure;
}

}  // namespace wall
