#include "gallery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gallery_board.h"
#include "gallery_page.h"
#include "gallery_render.h"
#include "fatal_stop.h"
#include "privileges.h"
#include "rotation.h"

namespace wall {
namespace {

// A failure to make or write the output directory: one line, then exit status 2.
struct OutputFailure {
  std::string message;
};

[[noreturn]] void failOutput(const std::string& what, const std::string& path) {
  throw OutputFailure{"wallspin: cannot " + what + " " + path + ": " + std::strerror(errno)};
}

// Writes all of `bytes` to `fd`; false on a failed or short write.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A picture file, made whole under a temporary name and renamed into place.
void writePicture(const std::string& path, std::string_view png) {
  std::string temporary = path + ".new";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) failOutput("write", temporary);
  bool written = writeAll(fd, png);
  int savedErrno = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    savedErrno = errno;
  }
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    if (written) savedErrno = errno;
    ::unlink(temporary.c_str());
    errno = savedErrno;
    failOutput("write", path);
  }
}

// The bytes of a source screen, read once it is drawn (at most one byte past the drawing
// limit, which is enough to refuse it); nothing and why when it cannot be read.
std::optional<std::string> readSource(const std::string& path, std::string& whyNot) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    whyNot = std::string("cannot be read: ") + std::strerror(fd < 0 ? errno : EINVAL);
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      whyNot = std::string("cannot be read: ") + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > largestDrawnScreen) break;
  }
  ::close(fd);
  return bytes;
}

std::string identityOf(const VariantSource& source) {
  return std::to_string(source.device) + ":" + std::to_string(source.inode);
}

bool drawable(const VariantSource& source, std::size_t variant) {
  return source.state == SourceState::Found && variant != 2;
}

// The pictures of the gallery: each source drawn once, however many rows name it.
class Pictures {
 public:
  Pictures(std::string directory, int total, bool showProgress)
      : directory_(std::move(directory)), total_(total), showProgress_(showProgress) {}

  ShownVariant show(const VariantSource& source, std::size_t variant) {
    ShownVariant shown{source, std::nullopt, {}};
    if (!drawable(source, variant)) return shown;
    auto [entry, isNew] = drawn_.try_emplace(identityOf(source));
    if (isNew) entry->second = draw(source.resolved);
    shown.picture = entry->second.picture;
    shown.whyNot = entry->second.whyNot;
    return shown;
  }

  int count() const { return pictures_; }

  void finishProgress() const {
    if (showProgress_ && number_ > 0) std::fputs("\n", stderr);
  }

 private:
  struct Drawn {
    std::optional<ShownPicture> picture;
    std::string whyNot;
  };

  Drawn draw(const std::string& path) {
    ++number_;
    if (showProgress_) {
      std::fprintf(stderr, "\rrendering %d of %d screens\x1b[K", number_, total_);
      std::fflush(stderr);
    }
    Drawn result;
    std::optional<std::string> bytes = readSource(path, result.whyNot);
    if (!bytes) return result;
    std::optional<Picture> picture = drawScreen(*bytes, result.whyNot);
    if (!picture) return result;
    char name[32];
    std::snprintf(name, sizeof name, "screens/%05d.png", number_);
    writePicture(directory_ + "/" + name, picture->png);
    result.picture = ShownPicture{name, picture->width, picture->height};
    ++pictures_;
    return result;
  }

  std::string directory_;
  int total_;
  bool showProgress_;
  int number_ = 0;
  int pictures_ = 0;
  std::unordered_map<std::string, Drawn> drawn_;
};

// The first pass: the distinct screen names (for "Installed now") and how many distinct
// sources will be drawn (for the progress display).
struct Survey {
  SiteConfig site;
  std::vector<Text> screenNames;
  int toDraw = 0;
  GalleryReadResult read;
};

std::array<VariantSource, 3> installedSources(const GalleryOptions& options, const SiteConfig& site,
                                              const Text& name) {
  std::array<VariantSource, 3> sources;
  for (std::size_t variant = 0; variant < 3; ++variant) {
    Text installed = options.installedName(site, name, screenVariants[variant]);
    // An empty name: the variant is not installed under these names.
    if (installed.empty()) {
      sources[variant].state = SourceState::None;
      continue;
    }
    sources[variant] = lookUpSource(installed);
  }
  return sources;
}

Survey survey(const GalleryOptions& options) {
  Survey result;
  std::unordered_set<std::string> names, sources;
  auto count = [&](const VariantSource& source, std::size_t variant) {
    if (drawable(source, variant)) sources.insert(identityOf(source));
  };
  result.read = readGalleryBoard(
      [&](const GalleryConfig& config) { result.site = config.site; },
      [&](const GallerySet& set) {
        if (names.insert(set.screenName).second) result.screenNames.push_back(set.screenName);
        for (const GalleryRow& row : set.rows) {
          for (std::size_t variant = 0; variant < 3; ++variant) count(row.sources[variant], variant);
        }
      });
  for (const Text& name : result.screenNames) {
    std::array<VariantSource, 3> installed = installedSources(options, result.site, name);
    for (std::size_t variant = 0; variant < 3; ++variant) count(installed[variant], variant);
  }
  result.toDraw = static_cast<int>(sources.size());
  return result;
}

// The page, written under a temporary name beside `index.html` and renamed over it at the end.
class PageFile {
 public:
  explicit PageFile(const std::string& directory) : final_(directory + "/index.html") {
    // One fixed name, so that a run killed half-way leaves nothing that adds up.
    temporary_ = directory + "/.index.html.new";
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) failOutput("write", final_);
  }
  ~PageFile() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(temporary_.c_str());
    }
  }
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  void add(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= 1 << 16) flush();
  }

  void commit() {
    flush();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temporary_.c_str(), final_.c_str()) != 0) {
      int savedErrno = errno;
      ::unlink(temporary_.c_str());
      errno = savedErrno;
      failOutput("write", final_);
    }
  }

  const std::string& path() const { return final_; }

 private:
  void flush() {
    if (!writeAll(fd_, buffer_)) failOutput("write", final_);
    buffer_.clear();
  }

  std::string final_;
  std::string temporary_;
  int fd_ = -1;
  std::string buffer_;
};

// Makes the output directory and its "screens" folder; an index.html that this program did not
// write is never replaced.
void prepareDirectory(const std::string& directory) {
  std::string path;
  std::size_t start = 0;
  while (start <= directory.size()) {
    std::size_t slash = directory.find('/', start);
    path = directory.substr(0, slash);
    if (!path.empty() && ::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
      failOutput("make the gallery directory", path);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  struct stat info;
  if (::stat(directory.c_str(), &info) != 0) failOutput("make the gallery directory", directory);
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    failOutput("make the gallery directory", directory);
  }
  std::string index = directory + "/index.html";
  int fd = ::open(index.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    char head[2048];
    ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    std::string_view text(head, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (text.find(galleryGeneratorMark) == std::string_view::npos) {
      throw OutputFailure{"wallspin: " + index +
                          " exists and is not a page of wallspin --gallery; it is left as it is"};
    }
  } else if (errno != ENOENT) {
    failOutput("read", index);
  }
  std::string screens = directory + "/screens";
  if (::mkdir(screens.c_str(), 0755) != 0 && errno != EEXIST) failOutput("make", screens);
}

std::array<ShownVariant, 3> shownRow(Pictures& pictures, const std::array<VariantSource, 3>& sources) {
  return {pictures.show(sources[0], 0), pictures.show(sources[1], 1), pictures.show(sources[2], 2)};
}

int writePage(const GalleryOptions& options, const Survey& board) {
  std::string directory = options.outputDirectory;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  prepareDirectory(directory);
  int today = options.clock.dayOfWeek();
  Pictures pictures(directory, board.toDraw, options.showProgress);
  PageFile page(directory);
  page.add(galleryPageStart(board.site, today));

  page.add(installedSectionStart(board.site));
  for (const Text& name : board.screenNames) {
    std::string label = name.empty() ? std::string("(no name)") : name;
    page.add(galleryRow(label, label + ", installed now",
                        shownRow(pictures, installedSources(options, board.site, name)), false,
                        true));
  }
  page.add(sectionEnd(nullptr));

  int ordinal = 0;
  int sets = 0;
  readGalleryBoard([](const GalleryConfig&) {},
                   [&](const GallerySet& set) {
                     ++sets;
                     page.add(setSectionStart(set, ++ordinal));
                     std::string name = set.screenName.empty() ? "(no name)" : set.screenName;
                     for (const GalleryRow& row : set.rows) {
                       bool byDay = set.mode == RotationMode::ByDay;
                       std::string label =
                           byDay ? std::string(DayNames[static_cast<std::size_t>(row.position)])
                                 : choiceLabel(row.position, set.choices);
                       page.add(galleryRow(label, name + ", " + label, shownRow(pictures, row.sources),
                                           byDay && row.position == today));
                     }
                     page.add(sectionEnd(&set));
                   });
  page.add(galleryPageEnd());
  pictures.finishProgress();
  page.commit();
  std::printf("Gallery of %d sets (%d screens drawn): %s\n", sets, pictures.count(),
              page.path().c_str());
  return 0;
}

}  // namespace

int runGalleryCommand(const std::string& directory, const ScreenNames& names) {
  if (!galleryRenderingBuiltIn()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(galleryNotBuiltIn.size()),
                 galleryNotBuiltIn.data());
    return galleryOutputFailure;
  }
  GalleryOptions options;
  options.outputDirectory = directory;
  options.clock = systemClock();
  options.showProgress = ::isatty(2) != 0;
  options.installedName = [&names](const SiteConfig& site, std::string_view screenName,
                                   ScreenVariant variant) {
    std::optional<ScreenDestination> destination =
        installedDestination(site.displayDirectory, names, screenName, variant);
    return destination ? destination->path : Text();
  };
  return runProgram("wallspin", [&] {
    actAsBoardOwner();
    return writeGallery(options);
  });
}

int writeGallery(const GalleryOptions& options) {
  Survey board = survey(options);
  if (board.read.configMissing || board.read.listMissing) {
    std::string_view message = board.read.configMissing ? missingConfigMessage : missingListMessage;
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    return galleryBoardMissing;
  }
  try {
    return writePage(options, board);
  } catch (const OutputFailure& failure) {
    if (options.showProgress) std::fputs("\r\x1b[K", stderr);
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    return galleryOutputFailure;
  }
}

}  // namespace wall
