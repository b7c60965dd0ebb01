// Drive letters on Windows: a stored "C:\BBS\X.ANS" names drive C: itself, so a letter is
// mapped only when --drive asks (a board moved from C: to D:\BOARDS\OLD, say).
#include "host/drive_map.h"

#include <windows.h>

#include "host/drive_map_host.h"
#include "host/windows/host_error.h"
#include "host/windows/wide.h"

namespace wall {

std::string withoutTrailingSeparators(std::string directory) {
  while (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\') &&
         directory[directory.size() - 2] != ':') {
    directory.pop_back();
  }
  return directory;
}

Failure whyNoDirectory(const std::string& directory) {
  const DWORD attributes = ::GetFileAttributesW(wideOf(directory).c_str());
  const DWORD error = attributes == INVALID_FILE_ATTRIBUTES          ? ::GetLastError()
                      : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0
                                                                     : ERROR_DIRECTORY;
  if (error == 0) return {};
  return failureOf(error, HostCall::OpenOnWay, "use");
}

std::string_view unmappedDriveLetterRule() {
  return "a drive letter names that drive of this machine";
}

std::string pathOnMappedDrive(const std::string& directory, std::string_view rest) {
  if (rest.empty()) return directory;
  const bool separated = rest.front() == '/' || rest.front() == '\\' || directory.back() == '/' ||
                         directory.back() == '\\';
  return directory + (separated ? "" : "\\") + std::string(rest);
}

}  // namespace wall
