#include "host/drive_map.h"

#include <sys/stat.h>

#include <cerrno>

#include "host/drive_map_host.h"
#include "host/linux/host_error.h"

namespace wall {

std::string withoutTrailingSeparators(std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

Failure whyNoDirectory(const std::string& directory) {
  struct stat info;
  int error = ::stat(directory.c_str(), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (error == 0) return {};
  return failureOf(error, HostCall::OpenOnWay, "use");
}

std::string_view unmappedDriveLetterRule() {
  return "a drive letter is dropped";
}

std::string pathOnMappedDrive(const std::string& directory, std::string_view rest) {
  if (rest.empty()) return directory;
  if (rest.front() == '/')
    return directory == "/" ? std::string(rest) : directory + std::string(rest);
  return directory == "/" ? "/" + std::string(rest) : directory + "/" + std::string(rest);
}

}  // namespace wall
