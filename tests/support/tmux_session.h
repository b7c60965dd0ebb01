// A program running in a real terminal: a detached tmux session of its own (its own server
// socket), 80x25 unless told otherwise, with helpers to type, to read the screen back with its
// colours, to wait for a screen condition with a deadline, and to get the exit status. The pane
// stays after the command ends, showing its last screen.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wall::test {

/// `text` as one word for sh.
inline std::string shellQuoted(std::string_view text) {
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

/// Runs `command` with sh; gives its standard output, and its exit status in `status`.
inline std::string runShell(const std::string& command, int* status = nullptr) {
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

/// One cell read back from tmux: its glyph (UTF-8) and colours in PC palette numbers
/// (foreground -1 and background -1 are the terminal's defaults).
struct PaneCell {
  std::string glyph = " ";
  int foreground = -1;
  int background = -1;
  bool blink = false;
};

/// A command running in its own detached tmux session.
class TmuxSession {
 public:
  /// Starts `command` (a program and its arguments, run under env with `environment`; use
  /// "sh -c ..." for more) in a pane of `columns` x `rows`. The pane stays after the command ends
  /// so its last screen and status can be read. Captured rows lose their trailing blanks.
  explicit TmuxSession(const std::string& command,
                       const std::map<std::string, std::string>& environment =
                           {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}},
                       int columns = 80, int rows = 25)
      : socket_(uniqueSocketName()),
        statusFile_((std::filesystem::temp_directory_path() / (socket_ + ".status")).string()) {
    // The pane's locale is `environment`'s alone, not the one tmux itself runs in.
    std::string env = "env -u LC_ALL -u LC_CTYPE";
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
  ~TmuxSession() {
    tmux("kill-server 2>/dev/null");
    std::remove(statusFile_.c_str());
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// Sends tmux key names ("Enter", "C-c", "Escape", "a").
  void sendKeys(const std::string& keys) { tmux("send-keys -t main " + keys); }
  /// Sends `text` as typed, character by character.
  void type(const std::string& text) { tmux("send-keys -t main -l " + shellQuoted(text)); }

  /// The pane's text, one line a row, trailing blanks dropped.
  std::string capture() const { return tmux("capture-pane -p -t main"); }
  /// The pane's text with its colours as escape sequences (capture-pane -e).
  std::string captureWithColours() const { return tmux("capture-pane -p -e -t main"); }
  /// The pane's rows as text.
  std::vector<std::string> rows() const { return splitLines(capture()); }
  /// The pane's cells with their colours, rows from 0.
  std::vector<std::vector<PaneCell>> cells() const { return parseCells(captureWithColours()); }
  /// The cell at `column`,`row` (from 1), or a blank one beyond the end of its line.
  PaneCell cellAt(int column, int row) const {
    const auto all = cells();
    if (row < 1 || row > static_cast<int>(all.size())) return PaneCell{};
    const auto& line = all[static_cast<std::size_t>(row - 1)];
    if (column < 1 || column > static_cast<int>(line.size())) return PaneCell{};
    return line[static_cast<std::size_t>(column - 1)];
  }
  /// The cursor as column,row from 1.
  std::pair<int, int> cursor() const {
    const std::string text = tmux("display-message -p -t main '#{cursor_x} #{cursor_y}'");
    int x = 0, y = 0;
    std::sscanf(text.c_str(), "%d %d", &x, &y);
    return {x + 1, y + 1};
  }

  /// The pane's terminal device (/dev/pts/N), to read its modes with `stty -F`.
  std::string paneTty() const {
    std::string name = tmux("display-message -p -t main '#{pane_tty}'");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
  }

  /// Polls the screen until `condition` holds of its text or `deadline` passed; true if it held.
  bool waitFor(const std::function<bool(const std::string& screen)>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      if (condition(capture())) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  /// Polls until the screen shows `text` anywhere.
  bool waitForText(const std::string& text,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
    return waitFor(
        [&](const std::string& screen) { return screen.find(text) != std::string::npos; },
        deadline);
  }

  /// The command's exit status once it has ended (128 + the signal when a signal ended it);
  /// nothing while it runs.
  std::optional<int> exitStatus() const {
    FILE* file = std::fopen(statusFile_.c_str(), "r");
    if (!file) return std::nullopt;
    int status = -1;
    const int read = std::fscanf(file, "%d", &status);
    std::fclose(file);
    if (read != 1) return std::nullopt;
    return status;
  }
  /// Polls until the command ended; its exit status, or nothing if `deadline` passed.
  std::optional<int> waitForExit(
      std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      if (std::optional<int> status = exitStatus()) return status;
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  /// Resizes the pane's window.
  void resize(int columns, int rows) {
    tmux("resize-window -t main -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

 private:
  static std::string uniqueSocketName() {
    static std::atomic<int> counter{0};
    return "wall-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  }

  std::string tmux(const std::string& arguments) const {
    // tmux reads and writes the screen as UTF-8 only when its own locale says so.
    // A test run inside tmux must not talk to that tmux.
    return runShell("env -u TMUX LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " " + arguments);
  }

  static std::vector<std::string> splitLines(const std::string& text) {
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

  static void applyColours(const std::string& parameters, PaneCell& pen) {
    constexpr int pcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI order to PC order
    std::vector<int> values{0};
    for (char c : parameters) {
      if (c == ';' || c == ':') {
        values.push_back(0);
      } else if (c >= '0' && c <= '9') {
        values.back() = values.back() * 10 + (c - '0');
      }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int v = values[i];
      if (v == 0) {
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
        const int colour = n < 8 ? pcColour[n] : n < 16 ? 8 + pcColour[n - 8] : n;
        (v == 38 ? pen.foreground : pen.background) = colour;
        i += 2;
      }
    }
  }

  // tmux carries the colours over from one line to the next, so one pen serves the whole text.
  static std::vector<std::vector<PaneCell>> parseCells(const std::string& text) {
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
        if (end < text.size() && text[end] == 'm')
          applyColours(text.substr(i + 2, end - i - 2), pen);
        i = end + 1;
        continue;
      }
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      PaneCell cell = pen;
      cell.glyph = text.substr(i, length);
      rows.back().push_back(cell);
      i += length;
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
  }

  std::string socket_;
  std::string statusFile_;
};

}  // namespace wall::test
