// A scratch board for rotation tests: a temporary current directory with "Wallspin.cfg",
// "Wallspin.dat", source screens and a display directory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "exit_status.h"
#include "host_run.h"
#include "temp_dir.h"

namespace wall::test {

/// Lines joined, each followed by CR LF.
inline std::string crlfLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text.append(line);
    text += "\r\n";
  }
  return text;
}

/// A random set of one choice: `name`, its ANSI source `source`, no ASCII or RIP screen.
inline std::string oneChoiceSet(const std::string& name, const std::string& source) {
  return name + "\r\nYES\r\n0\r\n" + source + "\r\nNONE\r\nNONE\r\n********\r\n";
}

/// `hostPath`, an absolute path of this machine, as a DOS path on drive `drive` would name it
/// ("/tmp/b/art" on C: is "C:\\tmp\\b\\art"): with its drive letter dropped it names `hostPath`
/// again, so a test of absolute stored paths stays inside its own directory.
inline std::string dosPathOf(std::string_view hostPath, char drive = 'C') {
  std::string dos{drive, ':'};
  for (char c : hostPath) dos += c == '/' ? '\\' : c;
  return dos;
}

/// Every `from` in `text` replaced with `to`.
inline std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

/// A board in a temporary directory that is the current directory while the board lives.
class Board {
 public:
  Board() {
    char* previous = ::getcwd(nullptr, 0);
    previous_ = previous;
    std::free(previous);
    if (::chdir(dir_.path().c_str()) != 0) std::abort();
    ::mkdir("display", 0755);
    ::mkdir("art", 0755);
  }
  ~Board() {
    if (::chdir(previous_.c_str()) != 0) std::abort();
  }

  /// The configuration file with `displayDirectory` as its third line.
  void config(std::string_view displayDirectory) {
    writeFile("Wallspin.cfg", crlfLines({"My BBS", "Sysop", displayDirectory}));
  }
  /// The screen-set list of `lines`.
  void list(std::initializer_list<std::string_view> lines) {
    writeFile("Wallspin.dat", crlfLines(lines));
  }
  /// A file of the board, relative to its directory.
  void file(const std::string& name, std::string_view bytes) { writeFile(name, bytes); }
  std::string read(const std::string& name) const { return readFile(name); }
  /// The names in the board's directory `directory`, sorted, joined with ",".
  std::string names(const std::string& directory) const { return listDirectory(directory); }
  std::string path() const { return dir_.path().string(); }
  /// A new run over the host's own files, for one program run: with the host's caches kept
  /// while it lives, as the rotation's and the check's commands make it.
  RotatorRun run() const { return keepingRun(); }

 private:
  TempDir dir_;
  std::string previous_;
};

}  // namespace wall::test
