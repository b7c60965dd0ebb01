#include "wallspin/gallery.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/control_codes.h"
#include "data/gallery_board.h"
#include "wallspin/gallery_page.h"
#include "wallspin/gallery_render.h"
#include "core/fatal_stop.h"
#include "data/data_files.h"
#include "host/file_host.h"
#include "host/output_directory.h"
#include "host/privileges.h"
#include "host/process.h"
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

// A link found where a file or folder of the gallery is: it is never followed, nor replaced.
[[noreturn]] void failLink(const std::string& path) {
  throw OutputFailure{"wallspin: " + path +
                      " is a symbolic link; the gallery does not follow or replace it"};
}

[[noreturn]] void failOutput(const std::string& what, const std::string& path,
                             const OutputError& error) {
  if (error.kind == OutputError::Kind::Link) failLink(path);
  throw OutputFailure{"wallspin: cannot " + what + " " + path + ": " + error.reason};
}

// The output directory and its "screens" folder, each opened once: every file of the gallery
// is made in them (host/output_directory.h), so that nothing swapped in on the way (a link of
// another user where a folder was) can lead a write out of them.
struct OutputPlace {
  std::string directory;  ///< as named, for the messages
  std::unique_ptr<OutputDirectory> page;     ///< the output directory, which holds the page
  std::unique_ptr<OutputDirectory> screens;  ///< its "screens" folder, which holds the pictures
};

// A picture file, made whole under a temporary name and renamed into place.
void writePicture(const OutputPlace& place, const std::string& name, std::string_view png) {
  const std::string path = place.directory + "/screens/" + name;
  if (place.screens->isLink(name)) failLink(path);
  OutputError error;
  std::unique_ptr<OutputFile> file = place.screens->create(name, name + ".new", error);
  if (!file) failOutput("write", path + ".new", error);
  if (!file->write(png, error) || !file->commit(error)) failOutput("write", path, error);
}

// The bytes of a source screen, read once it is drawn (at most one byte past the drawing
// limit, which is enough to refuse it), opened as a rotation opens it; nothing and why when it
// cannot be read.
std::optional<std::string> readSource(const std::string& path, std::string& whyNot) {
  HostFailure failure;
  std::unique_ptr<FileToRead> file = fileHost().openToRead(path, failure);
  if (!file) {
    whyNot = "cannot be read: " + failure.reason;
    return std::nullopt;
  }
  std::string bytes;
  char chunk[65536];
  for (;;) {
    std::ptrdiff_t got = file->read(chunk, sizeof chunk, failure);
    if (got < 0) {
      whyNot = "cannot be read: " + failure.reason;
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > largestDrawnScreen) break;
  }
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
  explicit PageFile(const OutputPlace& place) : final_(place.directory + "/index.html") {
    // One fixed name, so that a run killed half-way leaves nothing that adds up.
    OutputError error;
    file_ = place.page->create(pageName, ".index.html.new", error);
    if (!file_) failOutput("write", final_, error);
  }

  void add(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= 1 << 16) flush();
  }

  void commit() {
    flush();
    OutputError error;
    if (!file_->commit(error)) failOutput("write", final_, error);
  }

  const std::string& path() const { return final_; }

 private:
  void flush() {
    OutputError error;
    if (!file_->write(buffer_, error)) failOutput("write", final_, error);
    buffer_.clear();
  }

  static constexpr const char* pageName = "index.html";
  std::string final_;
  std::unique_ptr<OutputFile> file_;
  std::string buffer_;
};

// Opens (making what is missing) the output directory and its "screens" folder; an index.html
// that this program did not write is never replaced. The directory may be reached through
// links of this user or root; "screens", the page and the pictures are never links.
void prepareDirectory(OutputPlace& place) {
  const std::string& directory = place.directory;
  OutputError error;
  place.page = openOutputDirectory(directory, error);
  if (!place.page) {
    if (error.kind == OutputError::Kind::OthersLink) {
      throw OutputFailure{"wallspin: " + error.link +
                          " is a symbolic link of another user; the gallery does not follow it"};
    }
    failOutput("make the gallery directory", directory, error);
  }
  std::string index = directory + "/index.html";
  if (std::optional<std::string> head = place.page->readHead("index.html", 2048, error)) {
    if (head->find(galleryGeneratorMark) == std::string::npos) {
      throw OutputFailure{"wallspin: " + index +
                          " exists and is not a page of wallspin --gallery; it is left as it is"};
    }
  } else if (error) {
    failOutput("read", index, error);
  }
  place.screens = place.page->subdirectory("screens", error);
  if (!place.screens) failOutput("make", directory + "/screens", error);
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
  options.showProgress = isTerminal(StandardStream::Error);
  options.installedName = [&names](const SiteConfig& site, std::string_view screenName,
                                   ScreenVariant variant) {
    std::optional<ScreenDestination> destination =
        installedDestination(site.displayDirectory, names, screenName, variant);
    // A name the rotation refuses (error 3 or 5: too long, a NUL byte, leaving the display
    // directory, one of the program's own) is installed nowhere: shown as no screen.
    if (!destination || destination->errorNumber != ErrorNumber::None) return Text();
    return destination->path;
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
