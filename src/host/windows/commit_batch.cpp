// Group commit on Windows: there is nothing to group. A file closed into a batch is put in
// place at its own finish (file_host.cpp), flushed and renamed as a file closed alone is, so the
// batch never holds a file and each of its promises holds trivially: every file is durable
// before its name, each target whole old or whole new, the renames in the order of the closes.
#include "host/commit_batch.h"

namespace wall {

struct CommitBatch::Pending {};

CommitBatch::CommitBatch(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

CommitBatch::~CommitBatch() = default;

bool CommitBatch::empty() const {
  return true;
}

bool CommitBatch::full() const {
  return false;
}

void CommitBatch::commit(SourcePlace) {}

void CommitBatch::add(WritePlace&, NewVersion&, std::string, FileIdentity) noexcept {}

bool CommitBatch::replaces(FileIdentity) const {
  return false;
}

bool CommitBatch::holdsNameLike(std::string_view) const {
  return false;
}

}  // namespace wall
