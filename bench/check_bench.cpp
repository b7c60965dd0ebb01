// Measures `wallspin --check` on lists of 1000, 100,000 and 1,000,000 screen sets, and of
// 100,000 with repeats (or the counts given, a count followed by "r" for one with repeats): its
// time and its peak memory.
//
//   build/bench/check_bench [scratch-directory [sets ...]]
//
// The board: half random sets of three choices and half by-day sets of seven, their paths
// written as the configurator writes them (upper case, DOS separators) over a pool of 300
// triples of small screens, so that every path goes through the case rule. One path is
// misspelt, so the check must find it and end with status 1. With repeats, every 20th set is
// named as an earlier one in lower case, so that its screens replace that one's, and the check
// must say so.
#include <fcntl.h>
#include <sys/resource.h>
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

#include "bench_board.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr int pool = 300;

// The name of the set `set`; with repeats, every 20th is an earlier one's in lower case.
std::string setName(int set, bool repeats) {
  if (repeats && set % 20 == 19) return "screen" + std::to_string(set / 2);
  return "SCREEN" + std::to_string(set);
}

void makeBoard(const fs::path& root, int setCount, bool repeats) {
  fs::create_directories(root / "art");
  fs::create_directories(root / "display");
  writeFile(root / "Wallspin.cfg", "Bench\r\nSysop\r\nDISPLAY\\\r\n");
  const char* extensions[] = {".ans", ".asc", ".rip"};
  for (int i = 0; i < pool; ++i) {
    for (const char* extension : extensions) {
      writeFile(root / "art" / ("s" + std::to_string(i) + extension),
                "\x1b[1;3" + std::to_string(i % 8) + "m screen " + std::to_string(i) + "\r\n");
    }
  }
  // The list is written a megabyte at a time: were it made whole, this program's memory would
  // be part of the check's peak, which a child forked from it starts from.
  std::ofstream out(root / "Wallspin.dat", std::ios::binary | std::ios::trunc);
  std::string list;
  bool misspelt = false;
  auto writeOut = [&] {
    std::size_t at = misspelt ? std::string::npos : list.find("ART\\S7.ASC");
    if (at != std::string::npos) {
      list.replace(at, 10, "ART\\S7.ACS");
      misspelt = true;
    }
    out.write(list.data(), static_cast<std::streamsize>(list.size()));
    list.clear();
  };
  auto triple = [&](int index) {
    std::string stem = "ART\\S" + std::to_string(index % pool);
    list += stem + ".ANS\r\n" + stem + ".ASC\r\n" + stem + ".RIP\r\n";
  };
  for (int set = 0; set < setCount; ++set) {
    list += setName(set, repeats) + "\r\n";
    if (set % 2 == 0) {
      list += "YES\r\n2\r\n";
      for (int k = 0; k < 3; ++k) triple(set * 3 + k);
    } else {
      list += "NO\r\n";
      for (int k = 0; k < 7; ++k) triple(set * 7 + k);
    }
    list += "********\r\n";
    if (list.size() >= (1 << 20)) writeOut();
  }
  writeOut();
}

struct CheckRun {
  int status = -1;
  double seconds = 0;
  long peakKilobytes = 0;
};

// Runs `wallspin --check` in `directory`, its report to `report`.
CheckRun runCheck(const fs::path& directory, const fs::path& report) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_RDWR);
    if (out < 0 || null < 0 || ::chdir(directory.c_str()) != 0) ::_exit(127);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::setsid();
    ::execl(WALL_WALLSPIN_BIN, "wallspin", "--check", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  CheckRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKilobytes = usage.ru_maxrss;
  return run;
}

// Checks a board of `setCount` sets; false when the check missed the misspelt path, or with
// `repeats` a screen replaced.
bool measure(const fs::path& scratch, int setCount, bool repeats) {
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  makeBoard(scratch / "board", setCount, repeats);
  fs::path report = scratch / "report.txt";
  runCheck(scratch / "board", report);  // warms the page cache
  std::vector<double> seconds;
  long peak = 0;
  int status = 0;
  const int trials = setCount >= 1000000 ? 3 : 5;
  for (int trial = 0; trial < trials; ++trial) {
    CheckRun run = runCheck(scratch / "board", report);
    seconds.push_back(run.seconds);
    peak = std::max(peak, run.peakKilobytes);
    status = run.status;
  }
  // The misspelt path is near the start: the report's head tells, and its size is enough.
  const auto reportBytes = static_cast<double>(fs::file_size(report));
  std::ifstream in(report, std::ios::binary);
  std::string head(1 << 20, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  bool found = head.find("\"ART\\S7.ACS\": names no file") != std::string::npos;
  // Set 20, "screen9", replaces the screens of set 10, "SCREEN9" (by day: all three).
  bool replaced = true;
  if (repeats && setCount >= 20) {
    std::size_t set20 = head.find("\"screen9\", by the day of the week");
    replaced = set20 != std::string::npos &&
               head.find("  screens: display/SCREEN9.ans display/SCREEN9.bbs display/SCREEN9.rip\n",
                         set20) != std::string::npos;
  }
  std::printf(
      "| --check, %d sets%s (%.1f MB list, %.1f MB report), median of %d | %.3f s | %ld KB |\n",
      setCount, repeats ? ", every 20th named as an earlier one" : "",
      static_cast<double>(fs::file_size(scratch / "board" / "Wallspin.dat")) / 1e6,
      reportBytes / 1e6, trials, bench::median(seconds), peak);
  std::fflush(stdout);
  if (!std::getenv("WALL_BENCH_KEEP")) fs::remove_all(scratch);
  // The one misspelt path must be named, and make the status 1.
  if (status != 1 || !found || !replaced) {
    std::fprintf(stderr, "check_bench: status %d, misspelt path %s, repeats %s\n", status,
                 found ? "named" : "not named", replaced ? "replace" : "do not replace");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path scratch =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "wallspin-check-bench";
  std::vector<std::string> sizes = {"1000", "100000", "1000000", "100000r"};
  if (argc > 2) sizes.clear();
  for (int i = 2; i < argc; ++i) sizes.push_back(argv[i]);
  std::printf("| --check | time | peak memory |\n|---|---|---|\n");
  bool ok = true;
  for (const std::string& sets : sizes) {
    ok = measure(scratch, std::max(1, std::atoi(sets.c_str())), sets.back() == 'r') && ok;
  }
  return ok ? 0 : 1;
}
