#include "wallspin/gallery.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/control_codes.h"
#include "core/fatal_stop.h"
#include "core/sha256.h"
#include "data/data_files.h"
#include "host/file_host.h"
#include "host/helper_process.h"
#include "host/output_directory.h"
#include "host/paths.h"
#include "host/privileges.h"
#include "host/process.h"
#include "host/run.h"
#include "wallspin/gallery_board.h"
#include "wallspin/gallery_page.h"
#include "wallspin/gallery_render.h"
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

// The one place where a failure of the output directory becomes the gallery's line: `what`
// ("write", "read") of `path` failed with `error`.
[[noreturn]] void failOutput(const std::string& what, const std::string& path, Failure error) {
  if (error.refused == Failure::Refusal::Link) failLink(path);
  if (error.refused == Failure::Refusal::OthersLink) {
    throw OutputFailure{"wallspin: " + error.link +
                        " is a symbolic link of another user; the gallery does not follow it"};
  }
  error.operation = what;
  throw OutputFailure{"wallspin: " + error.words(path)};
}

// The output directory and its "screens" folder, each opened once: every file of the gallery
// is made in them (host/output_directory.h), so that nothing swapped in on the way (a link of
// another user where a folder was) can lead a write out of them.
struct OutputPlace {
  std::string directory;                     ///< as named, for the messages
  std::unique_ptr<OutputDirectory> page;     ///< the output directory, which holds the page
  std::unique_ptr<OutputDirectory> screens;  ///< its "screens" folder, which holds the pictures
};

// A picture file, made whole under a temporary name and renamed into place.
void writePicture(const OutputPlace& place, const std::string& name, std::string_view png) {
  const std::string path = place.directory + "/screens/" + name;
  if (place.screens->isLink(name)) failLink(path);
  Failure error;
  std::unique_ptr<OutputFile> file = place.screens->create(name, name + ".new", error);
  if (!file) failOutput("write", path + ".new", error);
  if (!file->write(png, error) || !file->commit(error)) failOutput("write", path, error);
}

// The bytes of a source screen, read from the file its lookup opened (as a rotation opens it)
// to draw it: at most one byte past the drawing limit, which is enough to refuse it; nothing
// and why when it cannot be read.
std::optional<std::string> readSource(FileToRead& file, std::string& whyNot) {
  Failure failure;
  std::string bytes;
  char chunk[65536];
  for (;;) {
    std::ptrdiff_t got = file.read(chunk, sizeof chunk, failure);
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

// What the progress display counts, once each: every source a set names, by its path as stored
// (whether it finds a file or not), and every screen installed now. Counted ahead from the list
// alone, without looking at the disk.
std::optional<std::uint64_t> progressKey(const VariantSource& source, std::size_t variant,
                                         bool installed) {
  if (source.stored == noScreenPath) return std::nullopt;
  if (installed && source.state != SourceState::Found) return std::nullopt;
  return std::hash<std::string_view>{}(source.stored) ^ (installed ? 0x5bd1e995ULL : 0) ^
         (variant == 2 ? 0x27d4eb2f165667c5ULL : 0);
}

// What a picture shows is its source's bytes as this program draws them: the picture is named
// by their digest, led by this tag, which changes whenever the drawing does. A picture of that
// name drawn by an earlier run shows the same and is kept; one whose source changed has
// another name. The names are "<32 hex digits>.png".
constexpr std::string_view drawingTag = "wallspin-gallery picture 1\n";
constexpr std::string_view ripDrawingTag = "wallspin-gallery RIP picture 1\n";
constexpr std::size_t pictureNameDigits = 32;

// The number a picture's name stands for in the run's set of names (its first 16 digits), or
// nothing for a name that no picture of this program has.
std::optional<std::uint64_t> pictureKey(std::string_view name) {
  if (name.size() != pictureNameDigits + 4 || name.substr(pictureNameDigits) != ".png") {
    return std::nullopt;
  }
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < pictureNameDigits; ++i) {
    char c = name[i];
    bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'f';
    if (!digit && !letter) return std::nullopt;
    if (i < 16) key = key << 4 | static_cast<std::uint64_t>(digit ? c - '0' : c - 'a' + 10);
  }
  return key;
}

// One source as a job gives it back: where it stands and, for an ANSI or ASCII source found,
// its picture.
struct Drawn {
  VariantSource source;
  std::optional<ShownPicture> picture;
  std::string whyNot;
  bool drawnNow = false;                 ///< drawn by this run; otherwise kept from an earlier one
  std::optional<OutputFailure> failure;  ///< the output directory failed: the run ends
  /// Made by the worker too, so that the page's writer only puts the rows together: the cell
  /// (gallery_page.h) and the picture's number (pictureKey).
  VariantCell cell;
  std::optional<std::uint64_t> key;
};

// Makes the cell and the number of `drawn`, a source of a screen to draw (`draw`: of a RIP one
// when `rip`), for an "Installed now" row or not; of its source, only what the progress display
// counts by (progressKey) is kept, the rest let go by the thread that made it.
void settle(Drawn& drawn, bool draw, bool installed, bool rip) {
  ShownVariant shown{std::move(drawn.source), std::move(drawn.picture), std::move(drawn.whyNot)};
  drawn.cell = variantCell(shown, draw && !rip ? 0 : 2, installed);
  if (shown.picture) drawn.key = pictureKey(std::string_view(shown.picture->file).substr(8));
  drawn.source.state = shown.source.state;
  drawn.source.stored = std::move(shown.source.stored);
}

// The sources of the gallery, looked up, read, digested and drawn by a pool of workers, one per
// usable processor, each with its own directory caches (host/paths.h, host/file_host.h). The
// drawing library draws one screen at a time in a process, so each worker hands its screens
// to a drawing program of its own (wallspin-gallery-draw, host/helper_process.h), started when
// the worker first has a screen to draw (a run over pictures drawn before starts none), which
// also keeps a screen that crashes the library from taking the run with it. The page is written
// in list order by the caller, which asks for a source's picture (`request`) ahead of the rows
// it writes and takes each (`take`) when its row comes; what waits is bounded by the caller's
// window, so memory stays flat whatever the board's size.
class PicturePainter {
 public:
  struct Job {
    Text stored;              ///< the source's path as stored, looked up by the worker
    bool draw = false;        ///< a source to draw once it is found
    bool rip = false;         ///< a RIP screen's source: drawn by our RIP renderer
    bool installed = false;   ///< shown in an "Installed now" row
    bool lookUpHere = false;  ///< no worker took it (every helper ended): the caller looks it up
    /// Set once `result` (and `lookUpHere`) is final (see `take`); then read without the lock.
    std::atomic<bool> done{false};
    Drawn result;
    bool tallied = false;  ///< counted by the caller (its own, after `take`)
  };

  PicturePainter(const Run& run, const OutputPlace& place, const std::string& drawingProgram,
                 unsigned workers)
      : run_(run), place_(place), drawingProgram_(drawingProgram) {
    alive_ = workers;
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~PicturePainter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    wanted_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  PicturePainter(const PicturePainter&) = delete;
  PicturePainter& operator=(const PicturePainter&) = delete;

  // The caller's jobs go to the workers a few at a time, or when it waits for one (`take`):
  // taking the lock and waking a worker for each job would cost the caller more than a job
  // costs a worker, and the caller alone writes the page.
  std::shared_ptr<Job> request(const Text& stored, bool draw, bool installed, bool rip) {
    auto job = std::make_shared<Job>();
    job->stored = stored;
    job->draw = draw;
    job->rip = rip;
    job->installed = installed;
    pending_.push_back(job);
    if (pending_.size() >= handOnBatch) handOn();
    return job;
  }

  const Drawn& take(const std::shared_ptr<Job>& job) {
    if (!job->done.load(std::memory_order_acquire)) {
      handOn();
      std::unique_lock<std::mutex> lock(mutex_);
      // A worker that finishes a job looks at `awaited_` after it says the job is done, and
      // the caller looks at `done` after it says which job it awaits: one of the two sees the
      // other (both in the single order of sequentially consistent operations), so the
      // worker wakes the caller or the caller does not wait.
      awaited_.store(job.get());
      finished_.wait(lock, [&] { return job->done.load(); });
      awaited_.store(nullptr);
    }
    // Done, no worker touches it again. One that no worker took is only looked up.
    if (job->lookUpHere) {
      job->lookUpHere = false;
      job->result.source = lookUpSource(run_, job->stored);
      if (job->draw && job->result.source.state == SourceState::Found) {
        job->result.whyNot = noHelperLeft;
      }
      settle(job->result, job->draw, job->installed, job->rip);
    }
    return job->result;
  }

 private:
  // The caller hands jobs on this many at a time, and a worker takes up to `takenAtOnce` of
  // them per hold of the lock, so that neither waits on the lock or wakes the other for every
  // job (a second run over a board drawn before does little else).
  static constexpr std::size_t handOnBatch = 128;
  static constexpr std::size_t takenAtOnce = 16;
  static constexpr const char* noHelperLeft = "cannot be drawn: every drawing process has ended";

  // Puts the caller's jobs not yet handed on in the queue, and wakes a worker waiting (which
  // wakes the next while jobs wait: the caller wakes one at most).
  void handOn() {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::shared_ptr<Job>& job : pending_) {
        if (alive_ == 0) {
          job->lookUpHere = true;
          job->done.store(true, std::memory_order_release);
        } else {
          queue_.push_back(std::move(job));
        }
      }
      wake = idle_ > 0 && !queue_.empty();
    }
    pending_.clear();
    if (wake) wanted_.notify_one();
  }

  void work() {
    // Each worker opens and closes two files a source: with one table of descriptors for all
    // of them, the workers would wait on its lock more than they work. The output directory's
    // handles, open before, stay usable in the copy.
    useOwnDescriptorTable();
    std::unique_ptr<HelperProcess> helper;  // started for the first screen to draw
    // This worker's own run, for caches of its own: each directory's names read once for the
    // case rule, and the directories of the sources it opens kept open, each checked at every
    // use to lead where a fresh walk would.
    const Run own(run_.files(), run_.drives(), RunCaching::KeptBetweenFiles);
    std::vector<std::shared_ptr<Job>> taken;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++idle_;
        wanted_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_) return;
        // Its share of what waits, so that the other workers get theirs.
        std::size_t share =
            std::clamp<std::size_t>((queue_.size() + alive_ - 1) / alive_, 1, takenAtOnce);
        for (std::size_t i = 0; i < share; ++i) {
          taken.push_back(std::move(queue_.front()));
          queue_.pop_front();
        }
        if (!queue_.empty() && idle_ > 0) wanted_.notify_one();
      }
      for (std::size_t i = 0; i < taken.size(); ++i) {
        Drawn result;
        bool helperGone = false;
        try {
          result = draw(own, *taken[i], helper, helperGone);
          settle(result, taken[i]->draw, taken[i]->installed, taken[i]->rip);
        } catch (const OutputFailure& failure) {
          result.failure = failure;
        }
        if (helperGone) {
          leave(taken, i, std::move(result));
          return;
        }
        finish(*taken[i], std::move(result));
      }
      taken.clear();
    }
  }

  // Gives a job's result; the caller is woken only when it waits for this job.
  void finish(Job& job, Drawn result) {
    job.result = std::move(result);
    job.done.store(true);
    if (awaited_.load() == &job) {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.notify_all();
    }
  }

  // A worker whose helper is gone draws no more: job `last` of what it took is given its
  // result, the jobs it took after that wait for the other workers, and when it was the last
  // one, every waiting job is left to the caller to look up (`lookUpHere`).
  void leave(std::vector<std::shared_ptr<Job>>& taken, std::size_t last, Drawn result) {
    std::lock_guard<std::mutex> lock(mutex_);
    taken[last]->result = std::move(result);
    taken[last]->done.store(true);
    queue_.insert(queue_.begin(), std::make_move_iterator(taken.begin() + last + 1),
                  std::make_move_iterator(taken.end()));
    if (--alive_ == 0) {
      for (std::shared_ptr<Job>& waiting : queue_) {
        waiting->lookUpHere = true;
        waiting->done.store(true);
      }
      queue_.clear();
    }
    finished_.notify_all();
    if (!queue_.empty() && idle_ > 0) wanted_.notify_one();
  }

  // A picture of `name` already in the screens folder (of an earlier run, or drawn by another
  // worker a moment ago); nothing when there is none, or it is no whole PNG.
  std::optional<ShownPicture> kept(const std::string& name) {
    Failure error;
    std::optional<std::string> head = place_.screens->readHead(name, pngHeadWithNote, error);
    if (error) failOutput("read", place_.directory + "/screens/" + name, error);
    if (!head) return std::nullopt;
    std::optional<std::pair<int, int>> size = pngSize(*head);
    if (!size) return std::nullopt;
    return ShownPicture{"screens/" + name, size->first, size->second, pngNote(*head)};
  }

  // Looks the job's source up as a rotation does and, for one to draw, reads the file the
  // lookup opened and gives its picture: kept from an earlier run when one of its name is there.
  Drawn draw(const Run& run, const Job& job, std::unique_ptr<HelperProcess>& helper,
             bool& helperGone) {
    Drawn result;
    std::unique_ptr<FileToRead> file;
    result.source = lookUpSource(run, job.stored, job.draw ? &file : nullptr);
    if (!job.draw || result.source.state != SourceState::Found) return result;
    std::optional<std::string> bytes = readSource(*file, result.whyNot);
    file.reset();
    if (!bytes) return result;
    Sha256 digest;
    digest.add(job.rip ? ripDrawingTag : drawingTag);
    digest.add(*bytes);
    const std::string name = digest.hexDigest().substr(0, pictureNameDigits) + ".png";
    // A picture of that name is put in place whole (renamed in), so one found is kept without
    // the drawing lock, which a run over pictures drawn before then never takes.
    if ((result.picture = kept(name))) return result;
    // One worker draws a name at a time; another asking for it waits, then finds it kept.
    {
      std::unique_lock<std::mutex> lock(drawingMutex_);
      released_.wait(lock, [&] { return drawing_.count(name) == 0; });
      drawing_.insert(name);
    }
    struct Release {
      PicturePainter& painter;
      const std::string& name;
      ~Release() {
        {
          std::lock_guard<std::mutex> lock(painter.drawingMutex_);
          painter.drawing_.erase(name);
        }
        painter.released_.notify_all();
      }
    } release{*this, name};
    if ((result.picture = kept(name))) return result;
    if (Failure failure; !helper && !(helper = startHelperProgram(drawingProgram_, failure))) {
      failOutput("start the drawing program", drawingProgram_, failure);
    }
    std::string why;
    bytes->insert(bytes->begin(), job.rip ? drawRipRequest : drawAnsiRequest);
    std::optional<std::string> answer = helper->ask(*bytes, why);
    if (!answer || answer->empty()) {
      helperGone = true;
      result.whyNot = "cannot be drawn: its drawing process ended (" + why + ")";
      return result;
    }
    std::string_view png = std::string_view(*answer).substr(1);
    std::optional<std::pair<int, int>> size = pngSize(png);
    if ((*answer)[0] != drawnAnswer || !size) {
      result.whyNot = (*answer)[0] == notDrawnAnswer ? answer->substr(1) : "cannot be drawn";
      return result;
    }
    writePicture(place_, name, png);
    result.picture = ShownPicture{"screens/" + name, size->first, size->second,
                                  pngNote(png.substr(0, pngHeadWithNote))};
    result.drawnNow = true;
    return result;
  }

  const Run& run_;
  const OutputPlace& place_;
  const std::string& drawingProgram_;
  std::mutex mutex_;
  std::condition_variable wanted_, finished_, released_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::vector<std::shared_ptr<Job>> pending_;  ///< the caller's, not yet in the queue
  std::mutex drawingMutex_;  ///< holds `drawing_` (apart, so that it never waits on the queue)
  std::unordered_set<std::string> drawing_;
  std::atomic<const Job*> awaited_{nullptr};  ///< the job the caller waits for in `take`
  unsigned alive_ = 0;
  unsigned idle_ = 0;  ///< the workers waiting for a job
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// One row of the page waiting for its pictures.
struct WaitingRow {
  std::string label, alt;
  bool today = false, installed = false;
  std::array<VariantCell, 3> cells;                          ///< the cells of sources with no job
  std::array<std::shared_ptr<PicturePainter::Job>, 3> jobs;  ///< none: no source to look up
};

// A piece of the page in its order: text, or a row.
struct WaitingPiece {
  std::string text;
  std::optional<WaitingRow> row;
};

// The page's rows in list order, each written once the pictures it shows are drawn, with at
// most `window` rows asked for ahead; and the counts of the run: each distinct source once
// (the progress display), each picture once (drawn now or kept).
class PictureRows {
 public:
  PictureRows(const Run& run, const OutputPlace& place, const std::string& drawingProgram,
              int total, bool showProgress)
      : run_(run),
        painter_(run, place, drawingProgram, usableProcessors()),
        window_(std::max<std::size_t>(256, 32 * std::size_t{usableProcessors()})),
        total_(total),
        showProgress_(showProgress) {}

  /// Adds page text that follows the rows asked for so far.
  template <class Page>
  void addText(Page& page, std::string text) {
    WaitingPiece piece;
    piece.text = std::move(text);
    pieces_.push_back(std::move(piece));
    flush(page, false);
  }

  /// Adds a row: its label, alternative text and sources (their stored paths, or None), looked
  /// up and drawn ahead.
  template <class Page>
  void addRow(Page& page, std::string label, std::string alt,
              const std::array<VariantSource, 3>& sources, bool today, bool installed) {
    WaitingPiece piece;
    piece.row.emplace();
    piece.row->label = std::move(label);
    piece.row->alt = std::move(alt);
    piece.row->today = today;
    piece.row->installed = installed;
    for (std::size_t variant = 0; variant < 3; ++variant) {
      const VariantSource& source = sources[variant];
      if (source.state == SourceState::None || source.stored == noScreenPath) {
        // Not installed under these names, or NONE: nothing on the disk to look at.
        ShownVariant shown;
        shown.source =
            source.state == SourceState::None ? source : lookUpSource(run_, source.stored);
        piece.row->cells[variant] = variantCell(shown, variant, installed);
        continue;
      }
      // A path named again soon (a set's ASCII screen on every day) is looked up once.
      bool draw = true, rip = variant == 2;
      std::uint64_t key = std::hash<std::string_view>{}(source.stored) ^
                          (rip ? 0x9e3779b97f4a7c15ULL : 0) ^
                          (installed ? 0xc2b2ae3d27d4eb4fULL : 0);
      std::shared_ptr<PicturePainter::Job>& recent = recent_[key];
      if (!recent || recent->stored != source.stored || recent->rip != rip ||
          recent->installed != installed) {
        recent = painter_.request(source.stored, draw, installed, rip);
      }
      piece.row->jobs[variant] = recent;
    }
    if (recent_.size() > 4 * window_) recent_.clear();
    pieces_.push_back(std::move(piece));
    flush(page, false);
  }

  /// Writes every row still waiting.
  template <class Page>
  void finish(Page& page) {
    flush(page, true);
    std::sort(shown_.begin(), shown_.end());
    shown_.erase(std::unique(shown_.begin(), shown_.end()), shown_.end());
    if (showProgress_ && done_ > 0) std::fputs(progressCleared().c_str(), stderr);
  }

  int drawn() const { return drawn_; }
  /// The pictures shown that an earlier run drew (after `finish`).
  int kept() const { return static_cast<int>(shown_.size()) - drawn_; }
  /// Whether `key` (pictureKey) names a picture the page shows (after `finish`).
  bool shows(std::uint64_t key) const {
    return std::binary_search(shown_.begin(), shown_.end(), key);
  }

 private:
  template <class Page>
  void flush(Page& page, bool all) {
    while (!pieces_.empty() && (all || pieces_.size() > window_)) {
      WaitingPiece piece = std::move(pieces_.front());
      pieces_.pop_front();
      if (!piece.row) {
        page.add(piece.text);
        continue;
      }
      WaitingRow& row = *piece.row;
      std::array<const VariantCell*, 3> cells{};
      for (std::size_t variant = 0; variant < 3; ++variant) {
        cells[variant] = &row.cells[variant];
        if (!row.jobs[variant]) continue;  // a source with no job is counted nowhere
        const Drawn& drawn = painter_.take(row.jobs[variant]);
        if (drawn.failure) throw *drawn.failure;
        // Rows that show one source share its job: what it drew counts once.
        if (drawn.drawnNow && !row.jobs[variant]->tallied) ++drawn_;
        row.jobs[variant]->tallied = true;
        cells[variant] = &drawn.cell;
        // A picture is drawn by one worker once a run; the others find it kept.
        if (drawn.key) shown_.push_back(*drawn.key);
        if (std::optional<std::uint64_t> key = progressKey(drawn.source, variant, row.installed)) {
          countProgress(*key);
        }
      }
      page.appendRow(row.label, row.alt, cells, row.today);
    }
  }

  void countProgress(std::uint64_t key) {
    if (!showProgress_ || !counted_.insert(key).second) return;
    ++done_;
    if (showProgress_) {
      std::fprintf(stderr, "%crendering %d of %d screens%sK", control::carriageReturn, done_,
                   total_, std::string(control::csi).c_str());
      std::fflush(stderr);
    }
  }

  const Run& run_;
  PicturePainter painter_;
  std::size_t window_;
  int total_;
  bool showProgress_;
  std::deque<WaitingPiece> pieces_;
  /// The jobs of the sources named lately, by a hash of the path and what is made of it.
  std::unordered_map<std::uint64_t, std::shared_ptr<PicturePainter::Job>> recent_;
  std::unordered_set<std::uint64_t> counted_;  ///< the sources counted so far (progressKey)
  std::vector<std::uint64_t> shown_;  ///< the pictures shown (sorted, one each, at the end)
  int done_ = 0;
  int drawn_ = 0;
};

// The first pass: the distinct screen names (for "Installed now") and how many distinct
// sources will be drawn (for the progress display).
struct Survey {
  SiteConfig site;
  std::vector<Text> screenNames;
  int toDraw = 0;
  GalleryReadResult read;
};

// The installed name of `variant` of screen `screenName` (the rotator's destination under the
// run's names); empty when the variant is not installed.
Text installedName(const RotatorRun& run, const SiteConfig& site, std::string_view screenName,
                   ScreenVariant variant) {
  std::optional<ScreenDestination> destination =
      installedDestination(site.displayDirectory, run.names(), screenName, variant, run.drives());
  // A name the rotation refuses (error 3 or 5: too long, a NUL byte, leaving the display
  // directory, one of the program's own) is installed nowhere: shown as no screen.
  if (!destination || destination->errorNumber != ErrorNumber::None) return Text();
  return destination->path;
}

// The sources of screen `name` as installed now: with `lookUp`, looked up; otherwise their
// paths only (or None), to be looked up by the workers.
std::array<VariantSource, 3> installedSources(const RotatorRun& run, const SiteConfig& site,
                                              const Text& name, bool lookUp) {
  std::array<VariantSource, 3> sources;
  for (std::size_t variant = 0; variant < 3; ++variant) {
    Text installed = installedName(run, site, name, screenVariants[variant]);
    // An empty name: the variant is not installed under these names.
    if (installed.empty()) {
      sources[variant].state = SourceState::None;
      continue;
    }
    if (lookUp) {
      sources[variant] = lookUpSource(run, installed);
    } else {
      sources[variant].stored = installed;
    }
  }
  return sources;
}

Survey survey(const RotatorRun& run, const GalleryOptions& options) {
  Survey result;
  std::unordered_set<std::string> names;
  std::unordered_set<std::uint64_t> counted;
  // Counted only for the progress display, which is drawn on a terminal alone.
  auto count = [&](const VariantSource& source, std::size_t variant, bool installed) {
    if (!options.showProgress) return;
    if (std::optional<std::uint64_t> key = progressKey(source, variant, installed)) {
      counted.insert(*key);
    }
  };
  result.read = readGalleryBoard(
      run, [&](const GalleryConfig& config) { result.site = config.site; },
      [&](const GallerySet& set) {
        if (names.insert(set.screenName).second) result.screenNames.push_back(set.screenName);
        for (const GalleryRow& row : set.rows) {
          for (std::size_t variant = 0; variant < 3; ++variant) {
            count(row.sources[variant], variant, false);
          }
        }
      },
      1000, false);
  for (const Text& name : result.screenNames) {
    if (!options.showProgress) break;
    std::array<VariantSource, 3> installed = installedSources(run, result.site, name, true);
    for (std::size_t variant = 0; variant < 3; ++variant) count(installed[variant], variant, true);
  }
  result.toDraw = static_cast<int>(counted.size());
  return result;
}

// The page, written under a temporary name beside `index.html` and renamed over it at the end.
class PageFile {
 public:
  explicit PageFile(const OutputPlace& place) : final_(place.directory + "/index.html") {
    // One fixed name, so that a run killed half-way leaves nothing that adds up.
    Failure error;
    file_ = place.page->create(pageName, ".index.html.new", error);
    if (!file_) failOutput("write", final_, error);
  }

  void add(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= 1 << 16) flush();
  }

  void appendRow(std::string_view label, std::string_view alt,
                 const std::array<const VariantCell*, 3>& cells, bool today) {
    appendGalleryRow(buffer_, label, alt, cells, today);
    if (buffer_.size() >= 1 << 16) flush();
  }

  void commit() {
    flush();
    Failure error;
    if (!file_->commit(error)) failOutput("write", final_, error);
  }

  const std::string& path() const { return final_; }

 private:
  void flush() {
    Failure error;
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
  Failure error;
  place.page = openOutputDirectory(directory, error);
  if (!place.page) failOutput("make the gallery directory", directory, error);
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

// What the screens folder holds before anything is written: the pictures of this program (by
// pictureKey, sorted) and whether anything else stands there.
struct ScreensBefore {
  std::vector<std::uint64_t> pictures;
  bool others = false;
};

// Lists the screens folder once before anything is written: every link in it is refused (a
// picture is never a link).
ScreensBefore listScreens(const OutputPlace& place) {
  ScreensBefore before;
  Failure error;
  bool read = place.screens->forEachNameAndLink(
      [&](const std::string& name, bool link) {
        if (link) failLink(place.directory + "/screens/" + name);
        if (std::optional<std::uint64_t> key = pictureKey(name)) {
          before.pictures.push_back(*key);
        } else {
          before.others = true;
        }
      },
      error);
  if (!read) failOutput("read", place.directory + "/screens", error);
  std::sort(before.pictures.begin(), before.pictures.end());
  return before;
}

// After the page is in place, every file in the screens folder that it does not show (pictures
// of sets removed or changed, a killed run's leftovers) is removed. When everything that stood
// there before is shown, nothing else can be there but what this run drew, which is shown too,
// and the folder is not listed again.
void removeUnshown(const OutputPlace& place, const PictureRows& rows, const ScreensBefore& before) {
  if (!before.others && std::all_of(before.pictures.begin(), before.pictures.end(),
                                    [&](std::uint64_t key) { return rows.shows(key); })) {
    return;
  }
  // Removed after the listing, which a removal in its midst could make skip a name.
  std::vector<std::string> unshown;
  Failure error;
  bool read = place.screens->forEachName(
      [&](const std::string& name) {
        std::optional<std::uint64_t> key = pictureKey(name);
        if (!key || !rows.shows(*key)) unshown.push_back(name);
      },
      error);
  if (!read) failOutput("read", place.directory + "/screens", error);
  for (const std::string& name : unshown) {
    if (!place.screens->remove(name, error)) {
      failOutput("remove", place.directory + "/screens/" + name, error);
    }
  }
}

int writePage(const RotatorRun& run, const GalleryOptions& options, const Survey& board) {
  OutputPlace place;
  place.directory = options.outputDirectory;
  while (place.directory.size() > 1 && place.directory.back() == '/') place.directory.pop_back();
  prepareDirectory(place);
  const ScreensBefore before = listScreens(place);
  int today = options.clock.dayOfWeek();
  PictureRows rows(run, place, options.drawingProgram, board.toDraw, options.showProgress);
  PageFile page(place);
  rows.addText(page, galleryPageStart(board.site, today, options.picks));

  rows.addText(page, installedSectionStart(board.site));
  for (const Text& name : board.screenNames) {
    std::string label = name.empty() ? std::string("(no name)") : name;
    rows.addRow(page, label, label + ", installed now",
                installedSources(run, board.site, name, false), false, true);
  }
  rows.addText(page, sectionEnd(nullptr));

  int ordinal = 0;
  int sets = 0;
  // The sources are looked up by the workers, ahead of the rows that show them.
  readGalleryBoard(
      run, [](const GalleryConfig&) {},
      [&](const GallerySet& set) {
        ++sets;
        rows.addText(page, setSectionStart(set, ++ordinal));
        std::string name = set.screenName.empty() ? "(no name)" : set.screenName;
        for (const GalleryRow& row : set.rows) {
          bool byDay = set.mode == RotationMode::ByDay;
          std::string label = byDay ? std::string(DayNames[static_cast<std::size_t>(row.position)])
                                    : choiceLabel(row.position, set.choices);
          rows.addRow(page, label, name + ", " + label, row.sources, byDay && row.position == today,
                      false);
        }
        rows.addText(page, sectionEnd(&set));
      },
      1000, false);
  rows.addText(page, galleryPageEnd());
  rows.finish(page);
  // The page is renamed over the old one only once every picture it shows is in place, and
  // what it no longer shows goes after it: a reader sees the old gallery or the new one, whole.
  page.commit();
  removeUnshown(place, rows, before);
  std::string kept = rows.kept() > 0 ? ", " + std::to_string(rows.kept()) + " kept" : "";
  std::printf("Gallery of %d %s (%d %s drawn%s): %s\n", sets, sets == 1 ? "set" : "sets",
              rows.drawn(), rows.drawn() == 1 ? "screen" : "screens", kept.c_str(),
              page.path().c_str());
  return 0;
}

}  // namespace

// The drawing program: beside this program (a build's tree), where the installation puts it
// relative to this program (an installation anywhere), or where it was installed; empty when
// it is in none of these places.
std::string drawingProgram() {
  std::vector<std::string> directories;
  if (std::string own = ownProgramDirectory(); !own.empty()) {
    directories.push_back(own);
#ifdef WALL_DRAWING_PROGRAM_FROM_BINDIR
    directories.push_back(own + "/" WALL_DRAWING_PROGRAM_FROM_BINDIR);
#endif
  }
#ifdef WALL_DRAWING_PROGRAM_DIR
  directories.push_back(WALL_DRAWING_PROGRAM_DIR);
#endif
  return findProgram(drawingProgramName, directories);
}

int runGalleryCommand(FileHost& files, const BoardWay& way, const std::string& directory,
                      const ScreenNames& names, const DriveMap& drives, const PickRules& picks) {
  GalleryOptions options;
  options.picks = picks.described();
  options.drawingProgram = drawingProgram();
  if (options.drawingProgram.empty()) {
    std::fprintf(stderr, "wallspin: --gallery needs %.*s, which is not beside %s nor installed\n",
                 static_cast<int>(drawingProgramName.size()), drawingProgramName.data(),
                 "wallspin-gallery");
    return galleryOutputFailure;
  }
  options.outputDirectory = directory;
  options.clock = systemClock();
  options.showProgress = isTerminal(StandardStream::Error);
  return runProgram("wallspin", [&] {
    actAsBoardOwner(way, {configFileName, listFileName});
    // The caches of this thread, for the sources it looks up itself: the installed screens
    // counted ahead for the progress display, and the jobs left when every drawing process has
    // ended. The workers look up the rest, each with caches of its own.
    const RotatorRun run(files, drives, RunCaching::KeptBetweenFiles, names);
    return writeGallery(run, options);
  });
}

int writeGallery(const RotatorRun& run, const GalleryOptions& options) {
  Survey board = survey(run, options);
  if (board.read.configMissing || board.read.listMissing) {
    std::string_view message = board.read.configMissing ? missingConfigMessage : missingListMessage;
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    return galleryBoardMissing;
  }
  try {
    return writePage(run, options, board);
  } catch (const OutputFailure& failure) {
    if (options.showProgress) std::fputs(progressCleared().c_str(), stderr);
    std::fprintf(stderr, "%s\n", shownSafely(failure.message).c_str());
    return galleryOutputFailure;
  }
}

}  // namespace wall
