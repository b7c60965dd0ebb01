// The --verbose lines, one per installed screen. A run that draws its screen keeps them until
// the screen is handed back, so that none lands inside the drawn frame (through a pipe to `tee`
// as much as on the terminal itself); they then follow, below the frame. A run that draws
// nothing writes each at once, so a scheduler's log keeps what was installed even if the run
// is stopped. Lines kept beyond a small amount wait in an unlinked temporary file, so that a
// list of many thousand sets keeps memory flat.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/run.h"

namespace wall {

/// The lines of a run, written to `out` at once or when this object ends.
class InstalledLines {
 public:
  /// Lines for `out`; beyond `memoryLimit` bytes kept lines wait in a temporary file.
  explicit InstalledLines(std::FILE* out = stdout, std::size_t memoryLimit = 256 * 1024);
  /// Writes every kept line.
  ~InstalledLines();
  InstalledLines(const InstalledLines&) = delete;
  InstalledLines& operator=(const InstalledLines&) = delete;

  /// From now on lines are kept until this object ends.
  void keepUntilEnd() { kept_ = true; }
  /// "DESTINATION from SOURCE", each path as `run` resolves it (Run::resolve: its drive letter
  /// mapped, the case rule with what the run keeps) and shown safely.
  void add(std::string_view destination, std::string_view source, const Run& run);
  /// `line` as it is (shown safely already, its line end included): a warning kept alike.
  void addLine(const std::string& line);

 private:
  void keep(const std::string& line);

  std::FILE* out_;
  std::size_t memoryLimit_;
  bool kept_ = false;
  std::string memory_;          ///< kept lines after those of `spill_`
  std::FILE* spill_ = nullptr;  ///< the first kept lines, once there were too many for memory
  std::size_t spilled_ = 0;     ///< the bytes of `spill_` written whole
  bool spillFailed_ = false;    ///< the file could not be made or written: memory from then on
};

}  // namespace wall
