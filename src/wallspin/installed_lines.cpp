#include "wallspin/installed_lines.h"

#include <algorithm>

#include "core/fatal_stop.h"

namespace wall {

InstalledLines::InstalledLines(std::FILE* out, std::size_t memoryLimit)
    : out_(out), memoryLimit_(memoryLimit) {}

InstalledLines::~InstalledLines() {
  if (spill_ != nullptr) {
    std::rewind(spill_);
    char chunk[16384];
    std::size_t left = spilled_;
    while (left > 0) {
      const std::size_t got = std::fread(chunk, 1, std::min(left, sizeof chunk), spill_);
      if (got == 0) break;
      std::fwrite(chunk, 1, got, out_);
      left -= got;
    }
    std::fclose(spill_);
  }
  std::fwrite(memory_.data(), 1, memory_.size(), out_);
  std::fflush(out_);
}

void InstalledLines::add(std::string_view destination, std::string_view source, const Run& run) {
  // Paths come from the list, which another user may have written: no byte of them acts on
  // a terminal or a log viewer.
  const std::string line =
      shownSafely(run.resolve(destination)) + " from " + shownSafely(run.resolve(source)) + "\n";
  if (kept_) {
    keep(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void InstalledLines::addLine(const std::string& line) {
  if (kept_) {
    keep(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void InstalledLines::keep(const std::string& line) {
  memory_ += line;
  if (memory_.size() <= memoryLimit_ || spillFailed_) return;
  if (spill_ == nullptr) spill_ = std::tmpfile();
  // Without the file (no temporary directory, no room in it) the lines stay in memory: they
  // are worth more than the bytes. What the file holds whole stays there.
  if (spill_ == nullptr ||
      std::fwrite(memory_.data(), 1, memory_.size(), spill_) != memory_.size() ||
      std::fflush(spill_) != 0) {
    spillFailed_ = true;
    return;
  }
  spilled_ += memory_.size();
  memory_.clear();
}

}  // namespace wall
