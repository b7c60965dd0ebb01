// Measures a whole rotation against the least the job costs, and the rotator's peak memory.
//
//   build/bench/rotation_bench [scratch-directory]
//
// The large board: 1000 sets (500 random with three choices, 500 by day), three variants of
// 16 KB screens each. Its cost is compared, in the same run, with a minimal copier that copies
// the same chosen sources by the same safe steps (temporary file, sync, rename) with no line
// processing. Peak memory is read for that board, for a list of 100,000 sets and for a single
// 64 MB screen, to show that it grows with neither.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "random_generator.h"

namespace {

namespace fs = std::filesystem;

// A frozen clock for the rotator, so that its picks can be known: Thursday 24 December.
constexpr const char* frozenTime = "2026-12-24 12:34:56";
constexpr int frozenDay = 4;
constexpr wall::TimeOfDay frozenTimeOfDay{12, 34, 56, 0};
constexpr const char* fakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A screen of about `size` bytes of coloured 80-column rows, like real ANSI art.
std::string screenOfSize(std::size_t size, int seed) {
  std::string screen;
  int row = 0;
  while (screen.size() + 100 < size) {
    screen += "\x1b[0;1;" + std::to_string(31 + (row + seed) % 7) + "m";
    for (int i = 0; i < 70; ++i) screen += static_cast<char>(0xB0 + (i + row + seed) % 4);
    screen += "\x1b[0m\r\n";
    ++row;
  }
  screen.append(size - screen.size() - 2, '.');
  screen += "\r\n";
  return screen;
}

struct Board {
  fs::path root;
  std::vector<std::string> chosen;  // the source of each installed screen, in order
  std::vector<std::string> destinations;
};

// The large board. Sources: a pool of 150 triples; each set names its own mix of them.
Board makeLargeBoard(const fs::path& root) {
  Board board{root, {}, {}};
  fs::create_directories(root / "art");
  fs::create_directories(root / "display");
  writeFile(root / "Wallspin.cfg", "Bench\r\nSysop\r\ndisplay/\r\n");
  const int pool = 150;
  const char* extensions[] = {".ans", ".asc", ".rip"};
  const char* installed[] = {".ans", ".bbs", ".rip"};
  for (int i = 0; i < pool; ++i) {
    for (int v = 0; v < 3; ++v) {
      writeFile(root / "art" / ("s" + std::to_string(i) + extensions[v]),
                screenOfSize(16 * 1024, i * 3 + v));
    }
  }
  std::string list;
  auto triple = [&](int index) {
    std::string stem = "art/s" + std::to_string(index % pool);
    return stem + ".ans\r\n" + stem + ".asc\r\n" + stem + ".rip\r\n";
  };
  for (int set = 0; set < 1000; ++set) {
    std::string name = "SCREEN" + std::to_string(set);
    int chosenIndex;
    if (set % 2 == 0) {
      list += name + "\r\nYES\r\n2\r\n";
      for (int k = 0; k < 3; ++k) list += triple(set * 7 + k);
      wall::RandomGenerator generator;
      generator.seedFromClock(frozenTimeOfDay);
      chosenIndex = set * 7 + generator.randomBelow(3);
    } else {
      list += name + "\r\nNO\r\n";
      for (int k = 0; k < 7; ++k) list += triple(set * 7 + k);
      chosenIndex = set * 7 + frozenDay;
    }
    list += "********\r\n";
    std::string stem = "art/s" + std::to_string(chosenIndex % pool);
    for (int v = 0; v < 3; ++v) {
      board.chosen.push_back((root / (stem + extensions[v])).string());
      board.destinations.push_back((root / "display" / (name + installed[v])).string());
    }
  }
  writeFile(root / "Wallspin.dat", list);
  return board;
}

// A list of 100,000 sets; most name no file, every thousandth installs a small screen.
void makeLongList(const fs::path& root) {
  fs::create_directories(root / "display");
  writeFile(root / "Wallspin.cfg", "Bench\r\nSysop\r\ndisplay/\r\n");
  writeFile(root / "small.ans", screenOfSize(1024, 1));
  std::string list;
  for (int set = 0; set < 100000; ++set) {
    std::string name = "S" + std::to_string(set % 100);
    std::string path = set % 1000 == 0 ? "small.ans" : "NONE";
    if (set % 2 == 0) {
      list += name + "\r\nYES\r\n0\r\n" + path + "\r\nNONE\r\nNONE\r\n********\r\n";
    } else {
      list += name + "\r\nNO\r\n";
      for (int k = 0; k < 7; ++k) list += path + "\r\nNONE\r\nNONE\r\n";
      list += "********\r\n";
    }
  }
  writeFile(root / "Wallspin.dat", list);
}

// One set whose only screen is 64 MB with LF-only line ends: a single line, copied whole.
void makeHugeScreen(const fs::path& root) {
  fs::create_directories(root / "display");
  writeFile(root / "Wallspin.cfg", "Bench\r\nSysop\r\ndisplay/\r\n");
  std::string screen;
  screen.reserve(64u << 20);
  while (screen.size() < (64u << 20)) screen += std::string(79, 'x') + "\n";
  writeFile(root / "huge.ans", screen);
  writeFile(root / "Wallspin.dat", "HUGE\r\nYES\r\n0\r\nhuge.ans\r\nNONE\r\nNONE\r\n********\r\n");
}

struct ProcessRun {
  double seconds = 0;
  long peakKilobytes = 0;
  int status = -1;
};

// Runs the rotator headless in `directory` under the frozen clock.
ProcessRun runRotator(const fs::path& directory) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (::access(fakeTimeLibrary, R_OK) == 0) {
      ::setenv("LD_PRELOAD", fakeTimeLibrary, 1);
      ::setenv("FAKETIME", frozenTime, 1);
    }
    ::execl(WALL_WALLSPIN_BIN, "wallspin", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ProcessRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKilobytes = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The least the job costs: each chosen source copied whole to a temporary file in the display
// directory, synced, given its mode, renamed over the destination; the directory synced.
double runMinimalCopier(const Board& board) {
  auto start = std::chrono::steady_clock::now();
  std::vector<char> buffer(64 * 1024);
  for (std::size_t i = 0; i < board.chosen.size(); ++i) {
    int in = ::open(board.chosen[i].c_str(), O_RDONLY | O_CLOEXEC);
    std::string temporary = (board.root / "display" / ".copy-XXXXXX").string();
    int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    ssize_t n;
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0) {
      if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) std::abort();
    }
    ::close(in);
    ::fsync(out);
    ::fchmod(out, 0644);
    ::close(out);
    ::rename(temporary.c_str(), board.destinations[i].c_str());
    int directory = ::open((board.root / "display").c_str(), O_RDONLY | O_CLOEXEC);
    ::fsync(directory);
    ::close(directory);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  fs::path scratch = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "wallspin-bench";
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  if (::access(fakeTimeLibrary, R_OK) != 0) {
    std::fprintf(stderr, "faketime is not installed: picks differ, costs stay comparable\n");
  }

  Board large = makeLargeBoard(scratch / "large");
  runRotator(large.root);  // warms the page cache for both
  std::size_t same = 0;
  for (std::size_t i = 0; i < large.chosen.size(); ++i) {
    std::ifstream a(large.chosen[i], std::ios::binary), b(large.destinations[i], std::ios::binary);
    same += std::string(std::istreambuf_iterator<char>(a), {}) ==
            std::string(std::istreambuf_iterator<char>(b), {});
  }
  std::printf("wallspin installed %zu of the %zu screens the copier copies, byte for byte\n",
              same, large.chosen.size());
  runMinimalCopier(large);
  std::vector<double> rotator, copier;
  long largePeak = 0;
  for (int trial = 0; trial < 5; ++trial) {
    ProcessRun run = runRotator(large.root);
    if (run.status != 0) {
      std::fprintf(stderr, "wallspin failed with status %d\n", run.status);
      return 1;
    }
    rotator.push_back(run.seconds);
    largePeak = std::max(largePeak, run.peakKilobytes);
    copier.push_back(runMinimalCopier(large));
  }
  makeLongList(scratch / "long");
  ProcessRun longRun = runRotator(scratch / "long");
  makeHugeScreen(scratch / "huge");
  ProcessRun hugeRun = runRotator(scratch / "huge");
  fs::create_directories(scratch / "empty");
  writeFile(scratch / "empty" / "Wallspin.cfg", "B\r\nS\r\n\r\n");
  writeFile(scratch / "empty" / "Wallspin.dat", "");
  ProcessRun emptyRun = runRotator(scratch / "empty");

  double rotatorSeconds = median(rotator);
  double copierSeconds = median(copier);
  std::printf("| measurement | figure |\n|---|---|\n");
  std::printf("| 1000 sets, 3000 screens of 16 KB: wallspin (median of 5) | %.3f s |\n",
              rotatorSeconds);
  std::printf("| the same copies by the minimal copier (median of 5) | %.3f s |\n", copierSeconds);
  std::printf("| ratio wallspin / minimal copier | %.2fx |\n", rotatorSeconds / copierSeconds);
  std::printf("| peak memory: empty list | %ld KB |\n", emptyRun.peakKilobytes);
  std::printf("| peak memory: 1000 sets, 3000 screens | %ld KB |\n", largePeak);
  std::printf("| peak memory: 100,000 sets (%.1f MB list), %.2f s | %ld KB |\n",
              static_cast<double>(fs::file_size(scratch / "long" / "Wallspin.dat")) / 1e6,
              longRun.seconds, longRun.peakKilobytes);
  std::printf("| peak memory: one 64 MB screen of a single line, %.2f s | %ld KB |\n",
              hugeRun.seconds, hugeRun.peakKilobytes);
  fs::remove_all(scratch);
  return longRun.status == 0 && hugeRun.status == 0 ? 0 : 1;
}
