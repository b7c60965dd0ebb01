/*
 * Maps stored DOS-style names to host paths in two stages. `hostPathFromStored` works on the text,
 * consulting only the drive map, and `resolveHostPath` then walks the result from left to right,
 * correcting the case of each component against the disk. Every lookup uses the directory resolved
 * so far, so the order of the walk matters. The answer reflects the disk at the time of the call
 * and may be outdated by the time the path is opened.
 */
#include "host_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

#include "drive_map.h"

namespace wall {
namespace {

// Leaves bytes outside A-Z alone whatever the locale, so accented letters match only themselves.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // missing.
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that matches `name` ignoring ASCII case; the least in byte order
// when several do.
std::optional<std::string> findIgnoringCase(const std::string& directory, std::string_view name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  // A directory that is missing or cannot be read counts as having no match.
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view candidate = entry->d_name;
    if (!equalIgnoringAsciiCase(candidate, name)) continue;
    // Copied because the entry's name may be overwritten by the next readdir.
    if (!best || candidate < *best) best = std::string(candidate);
  }
  return best;
}

}  // namespace

std::string hostPathFromStored(std::string_view stored) {
  char drive = 0;
  // Only an ASCII letter before the colon is a drive, so "1:\X" keeps its prefix and becomes
  // "1:/X".
  if (stored.size() >= 2 && stored[1] == ':' &&
      ((stored[0] >= 'A' && stored[0] <= 'Z') || (stored[0] >= 'a' && stored[0] <= 'z'))) {
    drive = stored[0];
    stored.remove_prefix(2);
  }
  std::string path(stored);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (drive != 0) {
    const std::string& mapped = driveMap().directoryOf(drive);
    // Without a mapped directory the letter is simply dropped: "C:\BBS" gives "/BBS", and
    // "D:X.ANS" the relative "X.ANS".
    if (!mapped.empty()) return pathOnMappedDrive(mapped, path);
  }
  return path;
}

std::string resolveHostPath(std::string_view stored) {
  std::string path = hostPathFromStored(stored);
  std::string resolved;
  std::size_t start = 0;
  if (!path.empty() && path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  bool lookingUp = true;
  // start may equal the size after a trailing slash; the empty last component then ends the loop.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::size_t stop = slash == std::string::npos ? path.size() : slash;
    std::string component = path.substr(start, stop - start);
    start = stop + 1;
    // Repeated slashes collapse here, so "a//b" resolves to "a/b".
    if (component.empty()) {
      if (slash == std::string::npos) break;
      continue;
    }
    // Taken before the slash is added; "." serves only for the search and does not enter the
    // result.
    std::string directory = resolved.empty() ? "." : resolved;
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    // An exact name skips the directory scan and wins over other spellings.
    if (lookingUp && component != "." && component != ".." && !exists(resolved + component)) {
      if (std::optional<std::string> match = findIgnoringCase(directory, component)) {
        component = *match;
      } else {
        lookingUp = false;  // nothing below a missing component can match
      }
    }
    resolved += component;
    if (slash == std::string::npos) break;
  }
  // The walk drops a trailing slash, so it is put back here.
  if (!path.empty() && path.back() == '/' && !resolved.empty() && resolved.back() != '/') {
    resolved += '/';
  }
  return resolved;
}

// Works on the text alone, so a trailing slash counts as the separator: "a/b/" gives "a/b".
std::string parentDirectoryOf(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

}  // namespace wall
