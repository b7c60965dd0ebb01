// The Linux host's mechanisms under group commit (host/commit_batch.h): a new version waiting
// in a batch, and the host's part of a batch, which bounds it by the open-file limit and closes
// the replaced files off the run's path (background_close.h).
#pragma once

#include <cstddef>
#include <memory>

#include "host/file_host.h"
#include "host/linux/new_version.h"
#include "host/linux/race_free_walk.h"

namespace wall {

/// `version` of the file `place.name` in `place`'s directory, handed to a batch: takes both
/// over and starts the version's write-back. `replaced` is the file it replaces ({} for none).
/// `state` is the run's (it outlives the batch), or null for a version of no run.
std::unique_ptr<PendingVersion> pendingVersion(WritePlace& place, NewVersion& version,
                                               FileIdentity replaced, VersionState* state);

/// The host's part of a batch of at most `wanted` files.
std::unique_ptr<BatchShare> linuxBatchShare(std::size_t wanted);

}  // namespace wall
