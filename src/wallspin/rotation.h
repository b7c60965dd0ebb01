// The rotation run: read the configuration and the screen-set list, choose one triple of
// screens for every set (at random or by the day of the week), and install it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "data/data_files.h"
#include "host/clock.h"
#include "host/commit_batch.h"
#include "wallspin/pick_rules.h"
#include "wallspin/rotator_run.h"
#include "wallspin/source_warning.h"

namespace wall {

/// The message shown when "Wallspin.cfg" cannot be opened.
inline constexpr std::string_view missingConfigMessage = "Wallspin.cfg is missing please replace";
/// The message shown when "Wallspin.dat" cannot be opened.
inline constexpr std::string_view missingListMessage = "Wallspin.dat is missing please replace";

/// Told of each installed screen: its destination and its source, as the list names them.
using InstalledScreen = std::function<void(std::string_view destination, std::string_view source)>;

/// Runs the rotator once over the files of `run` (which keeps the host's caches for it, when
/// they are wanted: RunCaching::KeptBetweenFiles), installing its screens under the run's names,
/// in the current directory, drawing on `console` and reading `clock`;
/// gives the exit status (0). Failures end in the fatal stop, the break key in its stop.
/// `installed`, when set, is told of each screen as it is reported; `rules` how random sets are
/// picked; `warn`, when set, is told of
/// each warning instead of standard error (which otherwise hears it unless the screen is drawn
/// there); `flush` how each batch of new screens is made durable (host/commit_batch.h).
int runRotation(const RotatorRun& run, Console& console, const Clock& clock,
                const InstalledScreen& installed = {}, const PickRules& rules = {},
                const WarningLine& warn = {}, Flush flush = Flush::EachFile);

/// The sources a rotation skipped for a fault of the run itself rather than of the board: out
/// of descriptors or memory, an I/O error (error 4, 160, 161, 162). A missing or unreadable
/// source is the board's to mend and is only warned of; these also end the run, once every set
/// is done, in a fatal stop with the first one's error number, so that a scheduler sees it.
struct RunFaults {
  int skipped = 0;
  ErrorNumber first = ErrorNumber::None;
  std::string firstWords;  ///< the first one's warning, without "wallspin: warning: "
  /// Counts a source skipped for `failure` when it is a fault of the run.
  void count(const Failure& failure, std::string_view words);
};

}  // namespace wall
