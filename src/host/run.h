// One run of a program over the host's files: the value the programs' commands make and pass
// down to everything that reads or writes a file (data/line_file.h, data/source_probe.h), as
// the clock and the console are passed. It holds the host's files (the host's own, or a test's
// in-memory host), the drive map every stored path of the run is translated with, and what the
// host keeps between the files of the run (the host's files for the run, FileHost::keepForRun),
// which ends with it: a batch or a reader made from a run ends before it, since it is made below
// the run's maker. A run is its thread's: a thread that looks files up on its own makes its own
// run over the same files (the gallery's workers), for caches of its own.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "host/drive_map.h"
#include "host/file_host.h"

namespace wall {

/// Whether a run keeps what the host may keep between its files (FileHost::keepForRun).
enum class RunCaching {
  Fresh,             ///< every file looked up afresh (an interactive session's files change)
  KeptBetweenFiles,  ///< the host's files for the run, for the constructing thread, while it lives
};

/// One run over `files`.
class Run {
 public:
  /// A run over `files`; with KeptBetweenFiles, over the host's files for the run
  /// (FileHost::keepForRun), which keep what the host may keep between files for the
  /// constructing thread until the run ends (the same answers as looking afresh).
  explicit Run(FileHost& files, DriveMap drives = {}, RunCaching caching = RunCaching::Fresh)
      : host_(files),
        drives_(std::move(drives)),
        kept_(caching == RunCaching::KeptBetweenFiles ? files.keepForRun() : nullptr) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  /// The host's files of the run: those kept for it, or the host's own.
  FileHost& files() const { return kept_ ? *kept_ : host_; }
  /// The drive letters mapped for the run (--drive): the same for the whole run, as the current
  /// directory is.
  const DriveMap& drives() const { return drives_; }
  /// The host path of the stored path `stored` (FileHost::resolve), its drive letter mapped by
  /// the run's drives.
  std::string resolve(std::string_view stored) const { return files().resolve(stored, drives_); }
  /// The host path to open or create for `stored` (FileHost::resolveToOpen).
  std::string resolveToOpen(std::string_view stored) const {
    return files().resolveToOpen(stored, drives_);
  }

 private:
  FileHost& host_;
  DriveMap drives_;
  KeptForRun kept_;
};

}  // namespace wall
