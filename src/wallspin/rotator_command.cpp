#include "wallspin/rotator_command.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/command_line.h"
#include "core/fatal_stop.h"
#include "data/data_files.h"
#include "data/last_choices.h"
#include "data/site_config.h"
#include "host/clock.h"
#include "host/drive_map.h"
#include "host/file_host.h"
#include "host/paths.h"
#include "host/privileges.h"
#include "host/process.h"
#include "host/run.h"
#include "wallspin/check.h"
#include "wallspin/gallery.h"
#include "wallspin/installed_lines.h"
#include "wallspin/names_and_drives.h"
#include "wallspin/pick_rules.h"
#include "wallspin/rotation.h"
#include "wallspin/rotator_options.h"
#include "wallspin/screen_names.h"

namespace wall {
namespace {

// The exit status of a gallery that cannot be run (as of one whose directory cannot be written).
constexpr int galleryFailure = 2;

#ifdef WALL_GALLERY_INSTALLED_DIR
constexpr const char* galleryNote = "";
#else
constexpr const char* galleryNote =
    "  (this wallspin is built without libansilove: no --gallery)\n";
#endif

std::string usageText() {
  return "Usage: wallspin [OPTION]...\n"
         "Installs one chosen version of each screen set of Wallspin.dat into the display\n"
         "directory named in Wallspin.cfg, both read from the current directory.\n\n" +
         optionLines(rotatorOptions()) + galleryNote +
         "\nPresets of --names: ans-bbs-rip (the default names), ans-asc (no RIP),\n"
         "ans-asc-rip, ans-msg (no RIP); also by the board each was made for: mystic\n"
         "(ans-asc), synchronet (ans-asc-rip), wwiv (ans-msg). In a pattern, {name} is the\n"
         "screen name as stored, {NAME} upper-cased, {name-lower} lower-cased; \"rip=\"\n"
         "installs no RIP screen.\n"
         "Without --names, the default names.\nWithout --drive, " +
         std::string(unmappedDriveLetterRule()) +
         ".\n"
         "\nExit status: 0 after a rotation, 255 after Ctrl-C, 2 for a usage error, otherwise\n"
         "the number of the failure. With --check: 0 when every named source is found and\n"
         "nothing is to be reported, 1 otherwise.\n";
}

// The gallery is a program of its own (wallspin-gallery), so that a rotation maps no drawing
// library: looked for beside this program, then where the installation put it, and run in
// place of this one in the same directory with the options of this command line; its exit
// status is the run's.
int runGallery(const std::vector<OptionUse>& uses) {
#ifdef WALL_GALLERY_INSTALLED_DIR
  const std::string program = "wallspin-gallery";
  std::vector<std::string> directories;
  if (std::string own = ownProgramDirectory(); !own.empty()) directories.push_back(own);
  directories.push_back(WALL_GALLERY_INSTALLED_DIR);
  const std::string place = findProgram(program, directories);
  if (place.empty()) {
    std::fprintf(stderr,
                 "wallspin: --gallery needs %s, which is neither beside wallspin nor in %s\n",
                 program.c_str(), WALL_GALLERY_INSTALLED_DIR);
    return galleryFailure;
  }
  // The gallery program takes the same options: those of this command line are passed on.
  std::vector<std::string> arguments = {place};
  for (std::string& argument : passedOn(namesOf(rotatorOptions()), uses)) {
    arguments.push_back(std::move(argument));
  }
  const Failure failure = runInstead(place, arguments);
  std::fprintf(stderr, "wallspin: %s\n", shownSafely(failure.words(place)).c_str());
  return galleryFailure;
#else
  (void)uses;
  std::fprintf(stderr, "%.*s\n", static_cast<int>(galleryNotBuiltIn.size()),
               galleryNotBuiltIn.data());
  return galleryFailure;
#endif
}

// Under the packaged unit (which names itself in WALLSPIN_UNIT) the file system is read-only
// but for the board directory: a display directory elsewhere fails with error 150. The one line
// that says so gives the drop-in that lets the unit write there.
void explainSandbox(const Run& run, FatalStop& stop) {
  const char* unit = std::getenv("WALLSPIN_UNIT");
  if (stop.errorNumber != ErrorNumber::DiskWriteProtected || unit == nullptr || *unit == '\0') {
    return;
  }
  std::optional<LoadedSiteConfig> loaded = loadSiteConfig(run);
  if (!loaded) return;
  std::error_code error;
  std::filesystem::path directory = std::filesystem::absolute(
      parentDirectoryOf(run.resolve(loaded->config.displayDirectory + "LOGON.ans")), error);
  if (error) return;
  const std::string shownUnit = shownSafely(unit);
  stop.explanation += "; the unit " + shownUnit +
                      " may write only in its board directory: to let it write the display "
                      "directory, run   printf '[Service]\\nReadWritePaths=" +
                      shownSafely(directory.lexically_normal().string()) +
                      "\\n' | sudo SYSTEMD_EDITOR=tee systemctl edit " + shownUnit +
                      "   and start it again";
}

}  // namespace

int runRotatorCommand(FileHost& files, int argc, char* const* argv) {
  RotatorSettings settings;
  std::vector<OptionUse> uses;
  BoardWay way;
  if (std::optional<int> status = readRotatorCommandLine("wallspin", usageText(), Rotating, argc,
                                                         argv, settings, uses, way)) {
    return *status;
  }
  ScreenNames names;
  DriveMap drives;
  if (std::optional<int> status =
          readNamesAndDrives(settings.names, settings.drives, names, drives)) {
    return *status;
  }
  if (settings.gallery) return runGallery(uses);
  if (settings.check) {
    // A report of a long list is large: written to a file or a pipe in big pieces.
    if (!isTerminal(StandardStream::Output)) std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
    return runProgram("wallspin", [&files, &way, &names, &drives, &settings] {
      actAsBoardOwner(way, {configFileName, listFileName});
      // A check writes nothing, so each directory's names, read once, stay current while it
      // runs.
      const RotatorRun run(files, drives, RunCaching::KeptBetweenFiles, names);
      int status = runCheck(run, systemClock(), stdout, settings.picks);
      return std::fflush(stdout) == 0 ? status : checkProblemStatus;
    });
  }
  return runProgram("wallspin", [&] {
    // Made before the console, so that its lines come out after the console hands back the
    // terminal, at every end.
    // The record of the last choices is the board's own only where it is asked for.
    if (settings.picks.noRepeat) {
      actAsBoardOwner(way, {configFileName, listFileName, lastChoicesFileName});
    } else {
      actAsBoardOwner(way, {configFileName, listFileName});
    }
    // Each directory's names read once for the whole rotation, and the directories written in
    // (and, run as root, read from) kept open, until the rotation's batches have ended.
    const RotatorRun run(files, drives, RunCaching::KeptBetweenFiles, names);
    InstalledLines lines;
    // A run that draws keeps its warnings until the hand-back too, below the frame: standard
    // error is often the very terminal, where they would land inside it.
    InstalledLines warnings(stderr);
    InstalledScreen installed;
    if (settings.verbose) {
      installed = [&lines, &run](std::string_view destination, std::string_view source) {
        lines.add(destination, source, run);
      };
    }
    std::unique_ptr<Console> console = Console::setUp();
    if (console->hasTerminal()) {
      lines.keepUntilEnd();
      warnings.keepUntilEnd();
    }
    WarningLine warn = [&warnings](const std::string& line) { warnings.addLine(line); };
    try {
      return console->run([&] {
        return runRotation(run, *console, systemClock(), installed, settings.picks, warn,
                           settings.syncFileSystem ? Flush::WholeFileSystem : Flush::EachFile);
      });
    } catch (FatalStop& stop) {
      explainSandbox(run, stop);
      throw;
    }
  });
}

}  // namespace wall
