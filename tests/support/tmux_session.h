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
std::string shellQuoted(std::string_view text);

/// Runs `command` with sh; gives its standard output, and its exit status in `status`.
std::string runShell(const std::string& command, int* status = nullptr);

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
                       int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// Sends tmux key names ("Enter", "C-c", "Escape", "a").
  void sendKeys(const std::string& keys);
  /// Sends `text` as typed, character by character.
  void type(const std::string& text);

  /// The pane's text, one line a row, trailing blanks dropped.
  std::string capture() const;
  /// The pane's text with its colours as escape sequences (capture-pane -e).
  std::string captureWithColours() const;
  /// The pane's rows as text.
  std::vector<std::string> rows() const;
  /// The pane's cells with their colours, rows from 0.
  std::vector<std::vector<PaneCell>> cells() const;
  /// The cell at `column`,`row` (from 1), or a blank one beyond the end of its line.
  PaneCell cellAt(int column, int row) const;
  /// The cursor as column,row from 1.
  std::pair<int, int> cursor() const;

  /// The pane's terminal device (/dev/pts/N), to read its modes with `stty -F`.
  std::string paneTty() const {
    std::string name = tmux("display-message -p -t main '#{pane_tty}'");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
  }

  /// Polls the screen until `condition` holds of its text or `deadline` passed; true if it held.
  bool waitFor(const std::function<bool(const std::string& screen)>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  /// Polls until the screen shows `text` anywhere.
  bool waitForText(const std::string& text,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

  /// The command's exit status once it has ended (128 + the signal when a signal ended it);
  /// nothing while it runs.
  std::optional<int> exitStatus() const;
  /// Polls until the command ended; its exit status, or nothing if `deadline` passed.
  std::optional<int> waitForExit(
      std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

  /// Resizes the pane's window.
  void resize(int columns, int rows);

 private:
  static std::string uniqueSocketName();
  std::string tmux(const std::string& arguments) const;
  static std::vector<std::string> splitLines(const std::string& text);
  static void applyColours(const std::string& parameters, PaneCell& pen);
  static std::vector<std::vector<PaneCell>> parseCells(const std::string& text);

  std::string socket_;
  std::string statusFile_;
};

}  // namespace wall::test
