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
/// It is put in place with the walks of its run (`run`, which outlives the batch) and the run's
/// state of new versions, or, made outside a run, with walks and state of its own asking `users`.
std::unique_ptr<PendingVersion> pendingVersion(Walks* run, UserDatabase& users, WritePlace& place,
                                               NewVersion& version, FileIdentity replaced);

/// The host's part of a batch of at most `wanted` files.
std::unique_ptr<BatchShare> linuxBatchShare(std::size_t wanted);

}  // namespace wall
