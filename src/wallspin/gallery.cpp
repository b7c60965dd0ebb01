#include "wallspin/gallery.h"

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

#include "core/control_codes.h"
#include "data/gallery_board.h"
#include "wallspin/gallery_page.h"
#include "wallspin/gallery_render.h"
#include "core/fatal_stop.h"
#include "host/posix/host_file.h"
#include "data/data_files.h"
#include "host/privileges.h"
#include "wallspin/rotation.h"

namespace wall {
namespace {

// The progress line on a terminal is redrawn in place: CR to its start, the text, CSI K to
// erase what a longer line before it left. This clears it.
std::string progressCleared() {
  return control::carriageReturn + std::string(control::csi) + "K";
}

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

// The output directory and its "screens" folder, each opened once: every file of the gallery
// is made relative to these handles, so that nothing swapped in on the way (a link of another
// user where a folder was) can lead a write out of them.
struct OutputPlace {
  std::string directory;  ///< as named, for the messages
  int page = -1;          ///< the output directory, which holds the page
  int screens = -1;       ///< its "screens" folder, which holds the pictures
  OutputPlace() = default;
  OutputPlace(const OutputPlace&) = delete;
  OutputPlace& operator=(const OutputPlace&) = delete;
  ~OutputPlace() {
    if (page >= 0) ::close(page);
    if (screens >= 0) ::close(screens);
  }
};

// A link found where a file or folder of the gallery is: it is never followed, nor replaced.
[[noreturn]] void failLink(const std::string& path) {
  throw OutputFailure{"wallspin: " + path +
                      " is a symbolic link; the gallery does not follow or replace it"};
}

bool isLink(int directory, const std::string& name) {
  struct stat info;
  return ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(info.st_mode);
}

// Makes `name` in `directory` afresh, to be written and renamed into place: whatever that name
// held before (the leftover of a killed run, or anything put there) is removed, never opened.
int createTemporary(int directory, const std::string& name) {
  (void)::unlinkat(directory, name.c_str(), 0);
  return ::openat(directory, name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
}

// A picture file, made whole under a temporary name and renamed into place.
void writePicture(const OutputPlace& place, const std::string& name, std::string_view png) {
  const std::string path = place.directory + "/screens/" + name;
  if (isLink(place.screens, name)) failLink(path);
  const std::string temporary = name + ".new";
  int fd = createTemporary(place.screens, temporary);
  if (fd < 0) failOutput("write", path + ".new");
  bool written = writeAll(fd, png);
  int savedErrno = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    savedErrno = errno;
  }
  if (!written || ::renameat(place.screens, temporary.c_str(), place.screens, name.c_str()) != 0) {
    if (written) savedErrno = errno;
    ::unlinkat(place.screens, temporary.c_str(), 0);
    errno = savedErrno;
    failOutput("write", path);
  }
}

// The bytes of a source screen, read once it is drawn (at most one byte past the drawing
// limit, which is enough to refuse it); nothing and why when it cannot be read.
std::optional<std::string> readSource(const std::string& path, std::string& whyNot) {
  int fd = openToRead(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
  Pictures(const OutputPlace& place, int total, bool showProgress)
      : place_(place), total_(total), showProgress_(showProgress) {}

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

  // Clears the progress line, so that the gallery's last line stands alone.
  void finishProgress() const {
    if (showProgress_ && number_ > 0) std::fputs(progressCleared().c_str(), stderr);
  }

 private:
  struct Drawn {
    std::optional<ShownPicture> picture;
    std::string whyNot;
  };

  Drawn draw(const std::string& path) {
    ++number_;
    if (showProgress_) {
      std::fprintf(stderr, "%crendering %d of %d screens%sK", control::carriageReturn, number_,
                   total_, std::string(control::csi).c_str());
      std::fflush(stderr);
    }
    Drawn result;
    std::optional<std::string> bytes = readSource(path, result.whyNot);
    if (!bytes) return result;
    std::optional<Picture> picture = drawScreen(*bytes, result.whyNot);
    if (!picture) return result;
    char name[32];
    std::snprintf(name, sizeof name, "%05d.png", number_);
    writePicture(place_, name, picture->png);
    result.picture = ShownPicture{std::string("screens/") + name, picture->width, picture->height};
    ++pictures_;
    return result;
  }

  const OutputPlace& place_;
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
  explicit PageFile(const OutputPlace& place)
      : directory_(place.page), final_(place.directory + "/index.html") {
    // One fixed name, so that a run killed half-way leaves nothing that adds up.
    fd_ = createTemporary(directory_, temporary_);
    if (fd_ < 0) failOutput("write", final_);
  }
  ~PageFile() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlinkat(directory_, temporary_.c_str(), 0);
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
    if (::close(fd) != 0 || ::renameat(directory_, temporary_.c_str(), directory_, pageName) != 0) {
      int savedErrno = errno;
      ::unlinkat(directory_, temporary_.c_str(), 0);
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

  static constexpr const char* pageName = "index.html";
  int directory_;
  std::string final_;
  std::string temporary_ = ".index.html.new";
  int fd_ = -1;
  std::string buffer_;
};

// Why the walk to `path` was refused, for the message alone: a link on its way that belongs to
// another user (the walk itself decides, on its handles).
std::optional<std::string> othersLinkOnTheWay(const std::string& path) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string prefix = path.substr(0, end);
    struct stat info;
    if (::lstat(prefix.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        info.st_uid != ::geteuid() && info.st_uid != 0) {
      return prefix;
    }
    if (end == std::string::npos) return std::nullopt;
  }
}

// Opens (making what is missing) the output directory and its "screens" folder; an index.html
// that this program did not write is never replaced. The directory may be reached through
// links of this user or root; "screens", the page and the pictures are never links.
void prepareDirectory(OutputPlace& place) {
  const std::string& directory = place.directory;
  if (int error = openWriteDirectory(directory, place.page); error != 0) {
    if (std::optional<std::string> link =
            error == EACCES ? othersLinkOnTheWay(directory) : std::nullopt) {
      throw OutputFailure{"wallspin: " + *link +
                          " is a symbolic link of another user; the gallery does not follow it"};
    }
    errno = error;
    failOutput("make the gallery directory", directory);
  }
  std::string index = directory + "/index.html";
  int fd =
      ::openat(place.page, "index.html", O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    char head[2048];
    struct stat info;
    ssize_t got =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::read(fd, head, sizeof head) : -1;
    ::close(fd);
    std::string_view text(head, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (text.find(galleryGeneratorMark) == std::string_view::npos) {
      throw OutputFailure{"wallspin: " + index +
                          " exists and is not a page of wallspin --gallery; it is left as it is"};
    }
  } else if (int error = errno; error == ELOOP || isLink(place.page, "index.html")) {
    failLink(index);
  } else if (error != ENOENT) {
    errno = error;
    failOutput("read", index);
  }
  std::string screens = directory + "/screens";
  if (::mkdirat(place.page, "screens", 0755) != 0 && errno != EEXIST) failOutput("make", screens);
  place.screens = ::openat(place.page, "screens", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (place.screens < 0) {
    int error = errno;
    if (isLink(place.page, "screens")) failLink(screens);
    errno = error;
    failOutput("make", screens);
  }
}

std::array<ShownVariant, 3> shownRow(Pictures& pictures, const std::array<VariantSource, 3>& sources) {
  return {pictures.show(sources[0], 0), pictures.show(sources[1], 1), pictures.show(sources[2], 2)};
}

int writePage(const GalleryOptions& options, const Survey& board) {
  OutputPlace place;
  place.directory = options.outputDirectory;
  while (place.directory.size() > 1 && place.directory.back() == '/') place.directory.pop_back();
  prepareDirectory(place);
  int today = options.clock.dayOfWeek();
  Pictures pictures(place, board.toDraw, options.showProgress);
  PageFile page(place);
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
    actAsBoardOwner({configFileName, listFileName});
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
    if (options.showProgress) std::fputs(progressCleared().c_str(), stderr);
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    return galleryOutputFailure;
  }
}

}  // namespace wall
