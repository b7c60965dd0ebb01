// The run of the rotator's programs: a run over the host's files (host/run.h) that also holds
// the names its screens are installed as (--names). The rotation, the check and the gallery
// receive it and pass it down; what reads or writes a file below them takes it as the run it is.
#pragma once

#include <utility>

#include "host/run.h"
#include "wallspin/screen_names.h"

namespace wall {

/// One run of the rotator over `files`, its drive letters mapped by `drives` and its screens
/// installed under `names`.
class RotatorRun : public Run {
 public:
  explicit RotatorRun(FileHost& files, DriveMap drives = {}, RunCaching caching = RunCaching::Fresh,
                      ScreenNames names = {})
      : Run(files, std::move(drives), caching), names_(std::move(names)) {}

  /// The names the run's screens are installed as.
  const ScreenNames& names() const { return names_; }

 private:
  ScreenNames names_;
};

}  // namespace wall
