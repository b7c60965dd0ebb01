#include "data/gallery_board.h"

#include <algorithm>
#include <memory>

#include "data/board_reader.h"
#include "data/line_file.h"
#include "host/directory.h"
#include "host/file_host.h"
#include "host/paths.h"

namespace wall {
namespace {

// The rows of `set` as a rotation reads them (board_reader.h), the first `keep` with their
// sources looked up. A rotation reads up to `wanted` triples: where the list ends inside the
// set, every one of them is there, its paths read as empty; where the set's marker comes first,
// only those before it.
void addRows(const BoardSet& set, int wanted, int keep, bool lookUp, GallerySet& shown) {
  auto held = static_cast<std::uint64_t>(wanted);
  if (set.markerFound) held = std::min(held, set.tripleCount);
  shown.rowsPresent = static_cast<int>(held);
  int kept = std::min(shown.rowsPresent, keep);
  std::vector<VariantSource> looked;
  for (int position = 0; position < kept; ++position) {
    GalleryRow row;
    row.position = position;
    auto index = static_cast<std::size_t>(position);
    ScreenChoice paths = index < set.triples.size() ? set.triples[index].paths : ScreenChoice();
    for (std::size_t variant = 0; variant < 3; ++variant) {
      const Text& stored = paths.pathOf(screenVariants[variant]);
      row.sources[variant].stored = stored;
      if (!lookUp) continue;
      // A path the set names again (its ASCII screen on every day) is looked up once; a long
      // random set's later rows are looked up each.
      auto same = std::find_if(looked.begin(), looked.end(),
                               [&](const VariantSource& source) { return source.stored == stored; });
      if (same != looked.end()) {
        row.sources[variant] = *same;
        continue;
      }
      row.sources[variant] = lookUpSource(stored);
      if (looked.size() < 32) looked.push_back(row.sources[variant]);
    }
    shown.rows.push_back(std::move(row));
  }
}

GallerySet gallerySet(const BoardSet& set, int rowLimit, bool lookUp) {
  GallerySet shown;
  shown.lineNumber = static_cast<long>(set.lineNumber);
  shown.screenName = set.screenName;
  shown.mode = set.mode;
  if (set.mode == RotationMode::ByDay) {
    shown.choices = 7;
    addRows(set, 7, 7, lookUp, shown);
    return shown;
  }
  if (set.countMalformed) {
    shown.malformedCount = true;
    return shown;
  }
  shown.choices = set.choices;
  if (set.choices >= 1) addRows(set, set.choices, rowLimit, lookUp, shown);
  return shown;
}

}  // namespace

VariantSource lookUpSource(const Text& stored, std::unique_ptr<FileToRead>* opened) {
  VariantSource source;
  source.stored = stored;
  if (stored == noScreenPath) {
    source.state = SourceState::None;
    return source;
  }
  source.resolved = resolveHostPath(stored);
  if (source.resolved.empty() || entryStatus(source.resolved).kind != EntryKind::RegularFile) {
    source.state = SourceState::Missing;
    return source;
  }
  // Opened as a rotation opens a source: what the gallery shows is what a rotation reads.
  HostFailure failure;
  std::unique_ptr<FileToRead> file = fileHost().openToRead(source.resolved, failure);
  if (!file) {
    source.state = SourceState::Unreadable;
    source.why = failure.reason;
    return source;
  }
  source.state = SourceState::Found;
  FileIdentity identity = file->identity();
  source.device = identity.device;
  source.inode = identity.inode;
  if (opened) *opened = std::move(file);
  return source;
}

GalleryReadResult readGalleryBoard(const std::function<void(const GalleryConfig&)>& onConfig,
                                   const std::function<void(const GallerySet&)>& onSet,
                                   int rowLimit, bool lookUpSources) {
  GalleryReadResult result;
  GalleryConfig config;
  {
    LineFile file;
    file.assign(configFileName, LineEnds::DataFile);
    if (file.openForReading() != ErrorNumber::None) {
      result.configMissing = true;
      return result;
    }
    config.site = readSiteConfig(file);
    file.close();
  }

  LineFile list;
  list.assign(listFileName, LineEnds::DataFile);
  if (list.openForReading() != ErrorNumber::None) {
    result.listMissing = true;
    return result;
  }
  onConfig(config);
  // A set keeps what its rows show: a by-day set's seven, a random set's first `rowLimit`.
  auto kept = static_cast<std::size_t>(std::max(rowLimit, 7));
  readBoardSets(
      list,
      [&](const BoardSet& set) {
        onSet(gallerySet(set, rowLimit, lookUpSources));
        return true;
      },
      kept);
  list.close();
  return result;
}

}  // namespace wall
