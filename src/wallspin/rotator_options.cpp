#include "wallspin/rotator_options.h"

#include <array>

#include "core/version.h"  // made by the build from cmake/version.h.in
#include "host/process.h"
#include "wallspin/names_and_drives.h"

namespace wall {
namespace {

using Entry = Option<RotatorSettings>;

constexpr auto options = std::to_array<Entry>({
    directoryOption<RotatorSettings>,
    {'n', "check", "", "report what a rotation would do and what is amiss; write nothing",
     [](RotatorSettings& settings, CommonSettings&, const std::string&) { settings.check = true; },
     Checking, Checking},
    {'v', "verbose", "", "print each installed screen and its source",
     [](RotatorSettings& settings, CommonSettings&, const std::string&) {
       settings.verbose = true;
     },
     Rotating | Checking},
    {0, "gallery", "DIR", "write a web page of every set's screens into DIR; install nothing",
     [](RotatorSettings& settings, CommonSettings&, const std::string& value) {
       settings.gallery = value;
     },
     DrawingGallery, DrawingGallery},
    {0, "names", "PATTERNS", "install as these names: a preset, or ansi=P,ascii=P,rip=P",
     [](RotatorSettings& settings, CommonSettings&, const std::string& value) {
       settings.names = value;
     }},
    {0, "drive", "C=DIR", "paths on drive C: are below DIR (repeat for other letters)",
     [](RotatorSettings& settings, CommonSettings&, const std::string& value) {
       settings.drives.push_back(value);
     }},
    {0, "independent-picks", "", "pick each random set independently (one generator a run)",
     [](RotatorSettings& settings, CommonSettings&, const std::string&) {
       settings.picks.independent = true;
     }},
    {0, "no-repeat", "", "never take last run's choice again (kept in Wallspin.lst)",
     [](RotatorSettings& settings, CommonSettings&, const std::string&) {
       settings.picks.noRepeat = true;
     }},
    {0, "sync-file-system", "", "flush the whole file system once a batch, not each screen",
     [](RotatorSettings& settings, CommonSettings&, const std::string&) {
       settings.syncFileSystem = true;
     },
     Rotating},
    helpOption<RotatorSettings>,
    versionOption<RotatorSettings>,
});

}  // namespace

std::span<const Option<RotatorSettings>> rotatorOptions() {
  return options;
}

std::optional<int> readRotatorCommandLine(std::string_view program, std::string_view usageText,
                                          Modes plain, int argc, char* const* argv,
                                          RotatorSettings& settings, std::vector<OptionUse>& uses,
                                          BoardWay& way) {
  CommonSettings common;
  std::optional<std::string> error = readCommandLine<RotatorSettings>(
      rotatorOptions(), argc, argv, settings, common, nullptr, &uses);
  if (std::optional<int> status = actOnCommonSettings(
          program, error, common, usageText,
          std::string(program) + " " + std::string(rotatorVersion),
          [&way](const std::string& directory) { return changeDirectory(way, directory); })) {
    return status;
  }
  // The gallery program needs its directory; wallspin only when --gallery is given.
  if ((plain == DrawingGallery || settings.gallery) &&
      (!settings.gallery || settings.gallery->empty())) {
    return usageError("option '--gallery' needs a directory");
  }
  // An option of another mode than the one the command line asks for is a mistake to be told,
  // never dropped in silence (the table says which modes take each option).
  if (std::optional<std::string> conflict = modeConflict(namesOf(rotatorOptions()), uses, plain)) {
    return usageError(*conflict);
  }
  return std::nullopt;
}

}  // namespace wall
