/*
 * Runs a command inside a private tmux server and drives it through the tmux command line. Each
 * operation builds a shell command that goes through `tmux` to `runShell`, and what tmux prints is
 * parsed into text, cells or numbers. The socket name ties the calls of one session together and
 * also names the file through which the wrapping shell reports the exit status. Nothing is cached:
 * each query asks tmux or reads that file anew, so waiting is done by polling. The destructor
 * stops the server before it deletes the file.
 */
#include "tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace wall::test {

// Within single quotes sh takes everything literally except the quote itself, so that one closes
// the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Blocks until the command closes its output and ends. The status is -1 when the pipe cannot be
// opened or a signal ended the shell, and 0 to 255 otherwise. Standard error is not collected.
std::string runShell(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
  const int result = ::pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

// `socket_` is declared before `statusFile_`, whose name is built from it, so that order must
// stay. The command goes in unquoted to keep its own words and quoting. The status is written to a
// second file and then renamed, so a reader polling for it does not find a half-written one.
TmuxSession::TmuxSession(const std::string& command,
                         const std::map<std::string, std::string>& environment, int columns,
                         int rows)
    : socket_(uniqueSocketName()),
      statusFile_((std::filesystem::temp_directory_path() / (socket_ + ".status")).string()) {
  // The pane's locale is `environment`'s alone, not the one tmux itself runs in.
  std::string env = "env -u LC_ALL -u LC_CTYPE";
  // Name and value are quoted together, so a value with spaces stays one argument of env.
  for (const auto& [name, value] : environment) env += " " + shellQuoted(name + "=" + value);
  // tmux does not always learn the exit status of a command that ends quickly, so a shell
  // around the command keeps it; its trap lets it outlive a Ctrl-C meant for the command.
  const std::string wrapped = "trap : INT; " + env + " " + command +
                              "; status=$?; echo $status > " + statusFile_ + ".new; mv " +
                              statusFile_ + ".new " + statusFile_ + "; exit $status";
  // The options come before the session so that even a command that ends at once leaves its
  // pane; an empty dead-pane message keeps tmux from scrolling the last screen.
  tmux(
      "-f /dev/null set-option -g remain-on-exit on \\; set-option -g remain-on-exit-format '' "
      "\\; set-option -g status off \\; new-session -d -s main -x " +
      std::to_string(columns) + " -y " + std::to_string(rows) + " " +
      shellQuoted("sh -c " + shellQuoted(wrapped)));
}

// The server may already be gone, hence the discarded error output.
TmuxSession::~TmuxSession() {
  tmux("kill-server 2>/dev/null");
  std::remove(statusFile_.c_str());
}

void TmuxSession::sendKeys(const std::string& keys) {
  // Left unquoted so that several keys can go in one call, as in "C-c Enter"; a key that is
  // special to sh must come already quoted.
  tmux("send-keys -t main " + keys);
}

void TmuxSession::type(const std::string& text) {
  // With -l tmux does not look up key names, so "Enter" is typed as five letters.
  tmux("send-keys -t main -l " + shellQuoted(text));
}

std::string TmuxSession::capture() const {
  return tmux("capture-pane -p -t main");
}

std::string TmuxSession::captureWithColours() const {
  return tmux("capture-pane -p -e -t main");
}

std::vector<std::string> TmuxSession::rows() const {
  return splitLines(capture());
}

std::vector<std::vector<PaneCell>> TmuxSession::cells() const {
  return parseCells(captureWithColours());
}

// Captured lines can be shorter than the pane, so a position past the end of a line or below the
// last one is answered with a default cell instead of an error.
PaneCell TmuxSession::cellAt(int column, int row) const {
  const auto all = cells();
  if (row < 1 || row > static_cast<int>(all.size())) return PaneCell{};
  const auto& line = all[static_cast<std::size_t>(row - 1)];
  if (column < 1 || column > static_cast<int>(line.size())) return PaneCell{};
  return line[static_cast<std::size_t>(column - 1)];
}

std::pair<int, int> TmuxSession::cursor() const {
  // tmux counts from 0, so "79 24" becomes {80, 25}. If its output cannot be parsed, both stay 0
  // and the result is {1, 1}.
  const std::string text = tmux("display-message -p -t main '#{cursor_x} #{cursor_y}'");
  int x = 0, y = 0;
  std::sscanf(text.c_str(), "%d %d", &x, &y);
  return {x + 1, y + 1};
}

bool TmuxSession::waitFor(const std::function<bool(const std::string& screen)>& condition,
                          std::chrono::milliseconds deadline) const {
  // The steady clock keeps the deadline right when the system time is changed.
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // The condition is tested before the deadline, so even a deadline of zero looks at the screen
    // once.
    if (condition(capture())) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool TmuxSession::waitForText(const std::string& text, std::chrono::milliseconds deadline) const {
  // Rows are separated by newlines in the capture, so a text that wraps onto the next row is not
  // found.
  return waitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; },
                 deadline);
}

std::optional<int> TmuxSession::exitStatus() const {
  FILE* file = std::fopen(statusFile_.c_str(), "r");
  // The file appears when the command has ended, so failing to open it means the command is still
  // running.
  if (!file) return std::nullopt;
  int status = -1;
  const int read = std::fscanf(file, "%d", &status);
  std::fclose(file);
  if (read != 1) return std::nullopt;
  return status;
}

std::optional<int> TmuxSession::waitForExit(std::chrono::milliseconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (std::optional<int> status = exitStatus()) return status;
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TmuxSession::resize(int columns, int rows) {
  tmux("resize-window -t main -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

// The process id separates test programs running at the same time, the counter the sessions within
// one; being atomic, it also holds across threads.
std::string TmuxSession::uniqueSocketName() {
  static std::atomic<int> counter{0};
  return "wall-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// `arguments` is raw shell text: callers quote what needs it and may add redirections. The exit
// status is dropped, so a failed tmux call looks like one with little or no output.
std::string TmuxSession::tmux(const std::string& arguments) const {
  // tmux reads and writes the screen as UTF-8 only when its own locale says so.
  // A test run inside tmux must not talk to that tmux.
  return runShell("env -u TMUX LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " " + arguments);
}

// A final newline ends the last line and does not start another: "a\n\nb\n" gives "a", "" and "b".
// Empty text gives no lines.
std::vector<std::string> TmuxSession::splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void TmuxSession::applyColours(const std::string& parameters, PaneCell& pen) {
  constexpr int pcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI order to PC order
  std::vector<int> values{0};
  for (char c : parameters) {
    // A colon separates like a semicolon, so 38:5:208 reads the same as 38;5;208.
    if (c == ';' || c == ':') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      values.back() = values.back() * 10 + (c - '0');
    }
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) {
      // Resets the background to -1, so a default background stays distinct from an explicit
      // black, which is 0.
      pen = PaneCell{};
    } else if (v == 5 || v == 6) {
      pen.blink = true;
    } else if (v == 25) {
      pen.blink = false;
    } else if (v >= 30 && v <= 37) {
      pen.foreground = pcColour[v - 30];
    } else if (v >= 90 && v <= 97) {
      pen.foreground = 8 + pcColour[v - 90];
    } else if (v == 39) {
      pen.foreground = -1;
    } else if (v >= 40 && v <= 47) {
      pen.background = pcColour[v - 40];
    } else if (v >= 100 && v <= 107) {
      pen.background = 8 + pcColour[v - 100];
    } else if (v == 49) {
      pen.background = -1;
    } else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
      const int n = values[i + 2];
      // The first 16 palette entries are reordered and the rest keep their number: 38;5;9 gives 8
      // + 4 = 12, 38;5;208 stays 208.
      const int colour = n < 8 ? pcColour[n] : n < 16 ? 8 + pcColour[n - 8] : n;
      (v == 38 ? pen.foreground : pen.background) = colour;
      // Skips the two values just used; otherwise the 5 would be taken for blink.
      i += 2;
    }
  }
}

// tmux carries the colours over from one line to the next, so one pen serves the whole text.
std::vector<std::vector<PaneCell>> TmuxSession::parseCells(const std::string& text) {
  std::vector<std::vector<PaneCell>> rows(1);
  PaneCell pen;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (byte == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7e)) ++end;
      // Sequences other than colours are skipped without a trace, and one cut off by the end of
      // the text ends the loop.
      if (end < text.size() && text[end] == 'm') applyColours(text.substr(i + 2, end - i - 2), pen);
      i = end + 1;
      continue;
    }
    // The lead byte gives the character's length, so one UTF-8 character makes one cell however
    // many bytes it has.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    PaneCell cell = pen;
    cell.glyph = text.substr(i, length);
    rows.back().push_back(cell);
    i += length;
  }
  // Drops the empty row opened by the final newline, so the row count agrees with `splitLines`.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace wall::test
