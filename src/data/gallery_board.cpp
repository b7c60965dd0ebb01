#include "data/gallery_board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "host/paths.h"
#include "data/line_file.h"
#include "core/whole_number.h"

namespace wall {
namespace {

// The walk of one set's lines, by the rotation's rules: a set cut short (its marker met while
// its triples are read) ends there, and paths not yet read are empty.
class SetLines {
 public:
  SetLines(LineFile& list, long& lineNumber) : list_(list), lineNumber_(lineNumber) {}

  bool markerMet() const { return markerMet_; }

  Text readPath() {
    if (markerMet_) return Text();
    Text line = readLine();
    if (line != endOfSetMarker) return line;
    markerMet_ = true;
    return Text();
  }

  void skipToMarker() {
    while (!markerMet_) {
      if (readLine() == endOfSetMarker) markerMet_ = true;
      if (list_.atEnd()) return;
    }
  }

 private:
  Text readLine() {
    ++lineNumber_;
    return list_.readLine();
  }

  LineFile& list_;
  long& lineNumber_;
  bool markerMet_ = false;
};

// Reads up to `wanted` triples; those past `keep` are counted but not kept.
void readRows(SetLines& lines, int wanted, int keep, GallerySet& set) {
  for (int position = 0; position < wanted && !lines.markerMet(); ++position) {
    GalleryRow row;
    row.position = position;
    bool present = true;
    for (VariantSource& source : row.sources) {
      bool before = lines.markerMet();
      Text path = lines.readPath();
      // A triple whose first line is the marker is not there at all.
      if (&source == &row.sources[0] && !before && lines.markerMet()) present = false;
      if (position < keep) source = lookUpSource(path);
    }
    if (!present) break;
    ++set.rowsPresent;
    if (position < keep) set.rows.push_back(std::move(row));
  }
}

}  // namespace

VariantSource lookUpSource(const Text& stored) {
  VariantSource source;
  source.stored = stored;
  if (stored == noScreenPath) {
    source.state = SourceState::None;
    return source;
  }
  source.resolved = resolveHostPath(stored);
  struct stat info;
  if (source.resolved.empty() || ::stat(source.resolved.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    source.state = SourceState::Missing;
    return source;
  }
  int fd = ::open(source.resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    source.state = SourceState::Unreadable;
    source.why = std::strerror(errno);
    return source;
  }
  ::close(fd);
  source.state = SourceState::Found;
  source.device = static_cast<std::uint64_t>(info.st_dev);
  source.inode = static_cast<std::uint64_t>(info.st_ino);
  return source;
}

GalleryReadResult readGalleryBoard(const std::function<void(const GalleryConfig&)>& onConfig,
                                   const std::function<void(const GallerySet&)>& onSet,
                                   int rowLimit) {
  GalleryReadResult result;
  GalleryConfig config;
  {
    LineFile file;
    file.assign(configFileName);
    if (file.openForReading() != 0) {
      result.configMissing = true;
      return result;
    }
    config.site.boardName = file.readLine();
    config.site.sysopName = file.readLine();
    config.site.displayDirectory = file.readLine();
    file.close();
  }

  LineFile list;
  list.assign(listFileName);
  if (list.openForReading() != 0) {
    result.listMissing = true;
    return result;
  }
  onConfig(config);
  long lineNumber = 0;
  while (!list.atEnd()) {
    GallerySet set;
    set.lineNumber = lineNumber + 1;
    SetLines lines(list, lineNumber);
    set.screenName = list.readLine();
    Text mode = list.readLine();
    lineNumber += 2;
    set.mode = modeFromLine(mode);
    if (set.mode == RotationMode::ByDay) {
      set.choices = 7;
      readRows(lines, 7, 7, set);
    } else {
      std::int16_t count = 0;
      try {
        count = low16(list.readInteger());
      } catch (const FatalStop& stop) {
        // The rotator stops at this set with error 106; the gallery shows where, and ends.
        if (stop.errorNumber != DosError::MalformedNumber) throw;
        set.malformedCount = true;
        onSet(set);
        break;
      }
      list.skipLine();
      ++lineNumber;
      set.choices = static_cast<std::int16_t>(count + 1);
      if (set.choices >= 1) readRows(lines, set.choices, rowLimit, set);
    }
    lines.skipToMarker();
    onSet(set);
  }
  list.close();
  return result;
}

}  // namespace wall
