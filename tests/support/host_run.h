// The run a test of files on the disk reads and writes through, as a program's command makes it
// over the host's own files (host/run.h).
#pragma once

#include <memory>
#include <utility>

#include "host/file_host.h"
#include "host/run.h"
#include "wallspin/rotator_run.h"

namespace wall::test {

/// The host's own files, made once for every test, as a program's main makes them.
inline FileHost& hostsFiles() {
  static const std::unique_ptr<FileHost> files = hostsOwnFiles();
  return *files;
}

/// A run over the host's own files that looks each file up afresh (it keeps nothing, so one
/// serves every test).
inline const Run& hostsRun() {
  static const Run run(hostsFiles());
  return run;
}

/// A new run over the host's own files with the host's caches kept while it lives, as the
/// rotation's and the check's commands make it (its screens installed under `names`): one for
/// each program run.
inline RotatorRun keepingRun(ScreenNames names = {}) {
  return RotatorRun(hostsFiles(), {}, RunCaching::KeptBetweenFiles, std::move(names));
}

}  // namespace wall::test
