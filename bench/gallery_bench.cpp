// Times `wallspin --gallery` on a board of a thousand sets: a first run, a second with nothing
// changed and one after a source changed, held to 1, 2, 8 and all the processors; and reads its
// peak memory on boards of ten and ten thousand sets, to show that it grows with neither the
// list nor the number of pictures.
//
//   build/bench/gallery_bench [scratch-directory]
//
// The large board: 1000 sets, 500 random with three choices and 500 by the day of the week,
// each choice with an ANSI screen of its own (25 coloured rows), one ASCII screen per set, and
// a RIP screen; 5000 ANSI and 1000 ASCII screens to draw.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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
  // Each screen its own: its number on the last row.
  return screen + "\x1b[0;37mscreen " + std::to_string(seed) + "\r\n";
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
  int drawn = -1;  // the pictures drawn, from the summary line
};

// Runs `wallspin --gallery gallery` in `board`, held to the first `cores` processors this
// program may use (0: all of them).
Run runGallery(const fs::path& board, int cores = 0) {
  std::fflush(stdout);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(board.c_str()) != 0) ::_exit(127);
    if (cores > 0) {
      cpu_set_t allowed, held;
      CPU_ZERO(&held);
      ::sched_getaffinity(0, sizeof allowed, &allowed);
      for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
          CPU_SET(cpu, &held);
          ++taken;
        }
      }
      ::sched_setaffinity(0, sizeof held, &held);
    }
    if (!std::freopen("summary", "w", stdout)) ::_exit(127);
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
  std::ifstream summary(board / "summary");
  std::string line;
  std::getline(summary, line);
  std::size_t open = line.find('(');
  if (open != std::string::npos) run.drawn = std::atoi(line.c_str() + open + 1);
  return run;
}

bool failed(const Run& run) {
  if (run.status == 0) return false;
  std::fprintf(stderr, "gallery_bench: wallspin --gallery failed (status %d)\n", run.status);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path scratch = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "gallery-bench";
  int processors = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = CPU_COUNT(&allowed);
  fs::path large = makeBoard(scratch / "thousand", 1000);
  long pictures = 0;
  std::printf(
      "| cores | first run | pictures drawn | second run, nothing changed | drawn | after one "
      "source changed | drawn |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (int cores : {1, 2, 8, processors}) {
    if (cores > processors) continue;
    fs::remove_all(large / "gallery");
    Run first = runGallery(large, cores);
    Run second = runGallery(large, cores);
    writeFile(large / "art/S7-1.ans", ansiScreen(1000000 + cores));
    Run changed = runGallery(large, cores);
    if (failed(first) || failed(second) || failed(changed)) return 1;
    pictures =
        std::distance(fs::directory_iterator(large / "gallery/screens"), fs::directory_iterator());
    std::printf("| %d | %.2f s | %d | %.3f s | %d | %.3f s | %d |\n", cores, first.seconds,
                first.drawn, second.seconds, second.drawn, changed.seconds, changed.drawn);
    std::fflush(stdout);
  }
  std::printf("1000 sets: %ld pictures\n", pictures);
  for (int sets : {10, 10000}) {
    fs::path board = makeBoard(scratch / "memory", sets);
    Run run = runGallery(board);
    if (failed(run)) return 1;
    std::printf("%d sets: first run %.2f s, %d pictures drawn, peak memory %ld KB\n", sets,
                run.seconds, run.drawn, run.peakKilobytes);
    Run again = runGallery(board);
    if (failed(again)) return 1;
    std::printf("%d sets: second run %.2f s, %d drawn, peak memory %ld KB\n", sets, again.seconds,
                again.drawn, again.peakKilobytes);
  }
  fs::remove_all(scratch);
  return 0;
}
