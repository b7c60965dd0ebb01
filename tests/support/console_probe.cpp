// A test program that uses the console as the real programs do:
//   console_probe title wallspin|wallmake [--dump FILE]   draws that title screen
//   console_probe write HEX [--color N] [--dump FILE]     clears the screen and writes the bytes
//                                                          given in hex, in colour N if given
//   console_probe readline N FILE [--title wallspin|wallmake]
//                                                          reads N typed lines after "> "
//                                                          prompts, each line into FILE; with
//                                                          --title after drawing that title
// --dump FILE writes the screen's 25 rows (code page 437 bytes, one a line) into FILE, so a run
// without a terminal can be checked too. The exit status is the programs' own: 0, or 255 after
// the break key.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/title_screen.h"
#include "core/fatal_stop.h"
#include "host/process.h"
#include "wallmake/configurator_title.h"
#include "wallspin/rotator_title.h"

namespace {

int usage() {
  std::fputs(
      "usage: console_probe title wallspin|wallmake [--dump FILE]\n"
      "       console_probe write HEX [--color N] [--dump FILE]\n"
      "       console_probe readline N FILE [--title wallspin|wallmake]\n",
      stderr);
  return 2;
}

std::string fromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

void dump(const wall::Console& console, const char* path) {
  std::ofstream out(path, std::ios::binary);
  for (int row = 1; row <= wall::screenRows; ++row) out << console.screen().rowText(row) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view mode = argv[1];
  const std::string_view argument = argv[2];
  const char* dumpPath = nullptr;
  int color = -1;
  if (mode != "readline") {
    for (int i = 3; i < argc; i += 2) {
      const std::string_view option = argv[i];
      if (i + 1 >= argc) return usage();
      if (option == "--dump") {
        dumpPath = argv[i + 1];
      } else if (option == "--color") {
        color = std::atoi(argv[i + 1]);
      } else {
        return usage();
      }
    }
  }
  if (mode == "title" && argument != "wallspin" && argument != "wallmake") return usage();
  std::string_view readlineTitle;
  if (mode == "readline") {
    if (argc == 6 && std::string_view(argv[4]) == "--title") readlineTitle = argv[5];
    if (argc != 4 && readlineTitle.empty()) return usage();
  }
  if (mode != "title" && mode != "write" && mode != "readline") return usage();

  return wall::runProgram([&] {
    std::unique_ptr<wall::Console> console = wall::Console::setUp();
    if (mode == "title") {
      (argument == "wallspin" ? wall::rotatorTitle() : wall::configuratorTitle()).draw(*console);
    } else if (mode == "write") {
      console->clear();
      if (color >= 0) console->setColor(color);
      console->write(fromHex(argument));
    } else {
      if (readlineTitle == "wallspin") wall::rotatorTitle().draw(*console);
      if (readlineTitle == "wallmake") wall::configuratorTitle().draw(*console);
      std::ofstream out(argv[3], std::ios::binary);
      const int count = std::atoi(argv[2]);
      for (int i = 0; i < count; ++i) {
        console->write("> ");
        out << console->readLine() << '\n';
        out.flush();
      }
    }
    if (dumpPath) dump(*console, dumpPath);
    return 0;
  });
}
