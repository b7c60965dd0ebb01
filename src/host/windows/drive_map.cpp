// Drive letters on Windows: a stored "C:\BBS\X.ANS" names drive C: itself, so a letter is
// mapped only when --drive asks (a board moved from C: to D:\BOARDS\OLD, say).
#include "host/drive_map.h"

#include <windows.h>

#include "host/windows/host_error.h"

namespace wall {
namespace {

DriveMap& currentMap() {
  static DriveMap map;
  return map;
}

int indexOf(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

bool DriveMap::any() const {
  for (const std::string& directory : directories) {
    if (!directory.empty()) return true;
  }
  return false;
}

const std::string& DriveMap::directoryOf(char letter) const {
  static const std::string none;
  int index = indexOf(letter);
  return index < 0 ? none : directories[static_cast<std::size_t>(index)];
}

std::string DriveMap::described() const {
  std::string text;
  for (std::size_t index = 0; index < directories.size(); ++index) {
    if (directories[index].empty()) continue;
    if (!text.empty()) text += ", ";
    text += std::string(1, static_cast<char>('A' + index)) + ": is " + directories[index];
  }
  return text;
}

std::string addDriveMapping(std::string_view mapping, DriveMap& map) {
  if (mapping.size() < 3 || mapping[1] != '=' || indexOf(mapping[0]) < 0) {
    return "wants a drive letter and a directory, as C=/srv/dos/c, not " + quoted(mapping);
  }
  std::string directory(mapping.substr(2));
  while (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\') &&
         directory[directory.size() - 2] != ':') {
    directory.pop_back();
  }
  std::string& slot = map.directories[static_cast<std::size_t>(indexOf(mapping[0]))];
  if (!slot.empty()) {
    return "maps the drive " + std::string(1, mapping[0]) + ": twice (" + quoted(slot) + ", " +
           quoted(directory) + ")";
  }
  slot = directory;
  return "";
}

std::string driveMapError(const DriveMap& map) {
  for (std::size_t index = 0; index < map.directories.size(); ++index) {
    const std::string& directory = map.directories[index];
    if (directory.empty()) continue;
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, directory.data(),
                                             static_cast<int>(directory.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
      ::MultiByteToWideChar(CP_UTF8, 0, directory.data(), static_cast<int>(directory.size()),
                            wide.data(), length);
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    const DWORD error = attributes == INVALID_FILE_ATTRIBUTES          ? ::GetLastError()
                        : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0
                                                                       : ERROR_DIRECTORY;
    if (error != 0) {
      return "the drive " + std::string(1, static_cast<char>('A' + index)) + ": maps to " +
             quoted(directory) + ": " + win32Words(error);
    }
  }
  return "";
}

void setDriveMap(const DriveMap& map) { currentMap() = map; }

const DriveMap& driveMap() { return currentMap(); }

std::string pathOnMappedDrive(const std::string& directory, std::string_view rest) {
  if (rest.empty()) return directory;
  const bool separated = rest.front() == '/' || rest.front() == '\\' ||
                         directory.back() == '/' || directory.back() == '\\';
  return directory + (separated ? "" : "\\") + std::string(rest);
}

}  // namespace wall
