// A file replaced through the line rules (data/line_file.h) with one line, as a screen is.
#pragma once

#include <string>
#include <string_view>

#include "data/line_file.h"
#include "host_run.h"

namespace wall::test {

/// Writes `line` as the whole new content of `path`, through a LineWriter of `run`.
inline void replaceWith(const Run& run, const std::string& path, std::string_view line) {
  LineWriter file(run);
  file.assign(path);
  file.create();
  file.writeLine(line);
  file.close();
}

/// The same through a run that keeps nothing.
inline void replaceWith(const std::string& path, std::string_view line) {
  replaceWith(test::hostsRun(), path, line);
}

}  // namespace wall::test
