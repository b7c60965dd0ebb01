// Times `wallspin --gallery` on a board of a thousand sets, and reads its peak memory against a
// board of ten sets, to show that it grows with neither the list nor the number of pictures.
//
//   build/bench/gallery_bench [scratch-directory]
//
// The large board: 1000 sets, 500 random with three choices and 500 by the day of the week,
// each choice with an ANSI screen of its own (25 coloured rows), one ASCII screen per set, and
// a RIP screen; 5000 ANSI and 1000 ASCII screens to draw.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ansiScreen(int seed) {
  std::string screen;
  for (int row = 0; row < 25; ++row) {
    screen += "\x1b[0;1;" + std::to_string(31 + (row + seed) % 7) + ";4" +
              std::to_string((row + seed) % 8) + "m";
    for (int i = 0; i < 79; ++i) screen += static_cast<char>(0xB0 + (i + row + seed) % 4);
    screen += "\x1b[0m\r\n";
  }
  return screen;
}

fs::path makeBoard(const fs::path& root, int sets) {
  fs::remove_all(root);
  fs::create_directories(root / "art");
  fs::create_directories(root / "display");
  writeFile(root / "Wallspin.cfg", "Bench BBS\r\nSysop\r\ndisplay/\r\n");
  std::string list;
  int screen = 0;
  for (int set = 0; set < sets; ++set) {
    bool byDay = set % 2 == 1;
    std::string name = "S" + std::to_string(set);
    std::string ascii = "art/" + name + ".asc";
    writeFile(root / ascii, "Plain screen " + name + "\r\nsecond row\r\n");
    writeFile(root / ("art/" + name + ".rip"), "!|1K|#|#|#\r\n");
    list += name + "\r\n" + (byDay ? "NO\r\n" : "YES\r\n2\r\n");
    for (int choice = 0; choice < (byDay ? 7 : 3); ++choice) {
      std::string ansi = "art/" + name + "-" + std::to_string(choice) + ".ans";
      writeFile(root / ansi, ansiScreen(screen++));
      list += ansi + "\r\n" + ascii + "\r\nart/" + name + ".rip\r\n";
    }
    list += "********\r\n";
  }
  writeFile(root / "Wallspin.dat", list);
  return root;
}

struct Run {
  double seconds = 0;
  long peakKilobytes = 0;
  int status = -1;
};

Run runGallery(const fs::path& board) {
  fs::remove_all(board / "gallery");
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(board.c_str()) != 0) ::_exit(127);
    std::freopen("/dev/null", "w", stdout);
    ::execl(WALL_WALLSPIN_BIN, WALL_WALLSPIN_BIN, "--gallery", "gallery", nullptr);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKilobytes = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path scratch = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "gallery-bench";
  fs::path small = makeBoard(scratch / "ten", 10);
  fs::path large = makeBoard(scratch / "thousand", 1000);
  Run ten = runGallery(small);
  std::vector<Run> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(runGallery(large));
  for (const Run& run : runs) {
    if (run.status != 0 || ten.status != 0) {
      std::fprintf(stderr, "gallery_bench: wallspin --gallery failed\n");
      return 1;
    }
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  long pictures = std::distance(fs::directory_iterator(large / "gallery/screens"), fs::directory_iterator());
  std::printf("1000 sets, %ld pictures: %.3f s (median of 3), peak memory %ld KB\n", pictures,
              runs[1].seconds, runs[1].peakKilobytes);
  std::printf("10 sets: %.3f s, peak memory %ld KB\n", ten.seconds, ten.peakKilobytes);
  fs::remove_all(scratch);
  return 0;
}
