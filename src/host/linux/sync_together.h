// Syncing a batch's new versions together.
//
// Each sync of a file on a disk ends with a flush of the device's cache, the slowest step of a
// rotation. Syncs that wait at the same moment share their flushes (the block layer merges
// flushes that are pending together), so a batch's files are synced from several helper threads
// at once: each file is still durable, by its own sync, before any name of the batch appears,
// and no other program's writes are flushed with them (as a flush of the whole file system
// would). On this machine's disk, 250 files of 16 KB took 19 ms to sync one after the other,
// 12 ms from four threads and 10 ms from eight.
#pragma once

#include <cstddef>
#include <functional>

namespace wall {

/// The most helper threads a batch's syncs are spread over.
inline constexpr std::size_t syncThreads = 8;

/// Calls `syncOne(i)` once for each i below `count`, from up to `syncThreads` threads at once
/// (here alone when no thread can be started), and returns when every call has. The helpers
/// take no signal, so the break key still reaches the run's own thread.
void syncTogether(std::size_t count, const std::function<void(std::size_t)>& syncOne) noexcept;

}  // namespace wall
