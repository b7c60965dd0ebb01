// Measures the cost of the case rule: the 1000-set board with its sources named in upper case
// ("ART\S1.ANS", as the configurator writes them) over lower-case files, against the same board
// with exact-case paths, with ever more files in the art directory.
//
//   build/bench/case_lookup_bench [runs [scratch-directory [files-in-art ...]]]
//
// Each figure is the median of `runs` rotations (5 unless told), the two boards taking turns
// (each first every other time) so that a busy machine slows both alike; the time on the CPU
// (user and system) is given beside the time on the clock, which a disk shared with others makes
// noisy. Both boards must install the same 3000 screens.
#include <algorithm>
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

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// How many of the board's screens the rotator installed, equal to the ones of `other`.
std::size_t sameScreens(const bench::Board& board, const bench::Board& other) {
  std::size_t same = 0;
  for (std::size_t i = 0; i < board.destinations.size(); ++i) {
    std::string installed = readAll(board.destinations[i]);
    same += !installed.empty() && installed == readAll(other.destinations[i]);
  }
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs < 1) runs = 1;
  fs::path scratch =
      argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "wallspin-case-bench";
  fs::remove_all(scratch);
  fs::create_directories(scratch);

  constexpr int pool = 20;  // 60 source files
  std::printf(
      "| files in art/ | exact-case paths | upper-case paths | ratio | CPU: exact | upper "
      "| ratio | peak memory (upper) |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  bool allSame = true;
  std::vector<int> sizes = {64, 5000, 20000};
  if (argc > 3) sizes.clear();
  for (int i = 3; i < argc; ++i) sizes.push_back(std::max(std::atoi(argv[i]), pool * 3));
  for (int files : sizes) {
    bench::BoardShape shape{pool, false, files - pool * 3};
    bench::Board exact = bench::makeBoard(scratch / "exact", shape);
    shape.upperCasePaths = true;
    bench::Board upper = bench::makeBoard(scratch / "upper", shape);
    // The first runs create the screens, so that every timed run replaces them.
    bench::runRotator(exact.root);
    bench::runRotator(upper.root);
    std::size_t same = sameScreens(upper, exact);
    if (same != upper.destinations.size()) {
      std::fprintf(stderr, "%d files: only %zu of %zu screens alike\n", files, same,
                   upper.destinations.size());
      allSame = false;
    }
    std::vector<double> exactSeconds, upperSeconds, exactCpu, upperCpu;
    long peak = 0;
    for (int run = 0; run < runs; ++run) {
      // Each goes first every other time, so that neither pays for the other's writes.
      bench::ProcessRun a, b;
      if (run % 2 == 0) {
        a = bench::runRotator(exact.root);
        b = bench::runRotator(upper.root);
      } else {
        b = bench::runRotator(upper.root);
        a = bench::runRotator(exact.root);
      }
      if (a.status != 0 || b.status != 0) {
        std::fprintf(stderr, "wallspin failed with status %d / %d\n", a.status, b.status);
        return 1;
      }
      exactSeconds.push_back(a.seconds);
      upperSeconds.push_back(b.seconds);
      exactCpu.push_back(a.cpuSeconds);
      upperCpu.push_back(b.cpuSeconds);
      peak = std::max(peak, b.peakKilobytes);
    }
    double e = bench::median(exactSeconds);
    double u = bench::median(upperSeconds);
    double ec = bench::median(exactCpu);
    double uc = bench::median(upperCpu);
    std::printf("| %d | %.3f s | %.3f s | %.2fx | %.3f s | %.3f s | %.2fx | %ld KB |\n", files, e,
                u, u / e, ec, uc, uc / ec, peak);
    std::fflush(stdout);
    fs::remove_all(exact.root);
    fs::remove_all(upper.root);
  }
  std::printf("(median of %d runs each, the two boards taking turns)\n", runs);
  fs::remove_all(scratch);
  return allSame ? 0 : 1;
}
