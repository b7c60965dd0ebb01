// A scratch directory for one test, removed afterwards, with small file helpers.
#pragma once

// The includes the tests have always had from here.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace wall::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

/// Writes `bytes` to `path`, replacing it.
void writeFile(const std::string& path, std::string_view bytes);

/// The bytes of `path`, or "<missing>" when it cannot be read.
std::string readFile(const std::string& path);

/// The names in `directory`, sorted, joined with ",".
std::string listDirectory(const std::string& directory);

/// Every file below `directory` with its bytes, one per line, sorted: equal before and after
/// a run that must touch nothing.
std::string snapshot(const std::string& directory);

}  // namespace wall::test
