// What every host's files answer alike: which host is in use, and the entries of
// host/directory.h, which each host implements in its own folder.
#include "host/file_host.h"

#include <utility>

namespace wall {
namespace {

FileHost* replacement = nullptr;

}  // namespace

FileHost& fileHost() {
  return replacement ? *replacement : hostsOwnFiles();
}

void useFileHost(FileHost* host) {
  replacement = host;
}

Failure notRegularFile(std::string operation) {
  Failure failure;
  failure.number = ErrorNumber::AccessDenied;
  failure.operation = std::move(operation);
  failure.reason = "not a regular file";
  return failure;
}

EntryStatus FileHost::entryStatus(const std::string& path) {
  return wall::entryStatus(path);
}

bool FileHost::entryExists(const std::string& path) {
  return wall::entryExists(path);
}

bool FileHost::directoryTakesNewFiles(const std::string& path) {
  return wall::directoryTakesNewFiles(path);
}

DirectoryNames FileHost::namesIn(const std::string& directory) {
  return DirectoryNames(directory);
}

}  // namespace wall
