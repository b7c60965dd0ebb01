// Both programs under a shell's job control, in a real terminal: an interactive bash in tmux.
// A suspended program gives the terminal back under its screen and takes it again, drawn whole
// and in raw mode, when brought back; a program in the background draws nothing, touches none
// of the terminal's modes (with `stty tostop` any of that would stop it) and does its work; a
// stop request that arrives while it is stopped ends it as the break key does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "board.h"
#include "tmux_session.h"

namespace wall::test {
namespace {

using namespace std::chrono_literals;

const std::map<std::string, std::string> shellEnvironment = {
    {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"PS1", "$ "}, {"HISTFILE", "/dev/null"}};

// An interactive bash with job control in a pane of its own, working in `board`'s directory.
class ShellSession {
 public:
  explicit ShellSession(const Board& board)
      : session_("bash --norc --noprofile -i", shellEnvironment) {
    run("cd " + shellQuoted(board.path()) + " && echo shell'-'ready");
    ready_ = session_.waitForText("shell-ready");
  }

  bool ready() const { return ready_; }
  TmuxSession& tmux() { return session_; }
  /// Types `command` and Enter.
  void run(const std::string& command) {
    session_.type(command);
    session_.sendKeys("Enter");
  }
  /// The number after the first "status=" the screen shows, once one does.
  std::optional<int> waitForStatus(std::chrono::milliseconds deadline) const {
    static const std::regex status("status=([0-9]+)");
    std::smatch match;
    std::string shown;
    const bool seen = session_.waitFor(
        [&](const std::string& screen) {
          shown = screen;
          return std::regex_search(shown, match, status);
        },
        deadline);
    if (!seen) return std::nullopt;
    return std::stoi(match[1].str());
  }

 private:
  TmuxSession session_;
  bool ready_ = false;
};

std::optional<pid_t> waitForPid(const Board& board) {
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string text = board.read("pid");
    if (text != "<missing>" && !text.empty()) return static_cast<pid_t>(std::stol(text));
    ::usleep(10000);
  }
  return std::nullopt;
}

// The state letter of /proc/PID/stat ('T' when stopped), 0 once the process is gone.
char processState(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool waitForState(pid_t pid, char state) {
  for (int tries = 0; tries < 2000; ++tries) {
    if (processState(pid) == state) return true;
    ::usleep(5000);
  }
  return false;
}

// True once the process catches SIGTERM (its break key is in place).
bool waitForBreakKey(pid_t pid) {
  for (int tries = 0; tries < 2000; ++tries) {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("SigCgt:");
    if (at != std::string::npos &&
        (std::stoull(status.substr(at + 7), nullptr, 16) & (1ull << (SIGTERM - 1))) != 0) {
      return true;
    }
    ::usleep(5000);
  }
  return false;
}

std::string rowOf(const std::vector<std::string>& rows, int row) {
  return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)]
                                                          : "";
}

// The first row (from 1) that holds `text`, 0 when none does.
int rowHolding(const std::vector<std::string>& rows, const std::string& text) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
  }
  return 0;
}

// A board whose rotation takes a few seconds without a terminal: long enough to be stopped
// while it runs.
void longBoard(Board& board) {
  board.config("display/");
  board.file("art/a.ans", "a\r\n");
  std::string list;
  for (int i = 0; i < 3000; ++i)
    list += "LOGON\r\nYES\r\n0\r\nart/a.ans\r\nNONE\r\nNONE\r\n********\r\n";
  board.file("Wallspin.dat", list);
}

// True once the shell's prompt stands alone on the last row it wrote, under what came before.
bool atPrompt(const TmuxSession& tmux) {
  return tmux.waitFor([&](const std::string&) {
    std::vector<std::string> rows = tmux.rows();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows.size() > 1 && rows.back() == "$";
  });
}

// The command that runs `program` in the foreground with its pid in "pid".
std::string withPid(const std::string& program) {
  return "sh -c 'echo $$ > pid.new && mv pid.new pid && exec " + program + "'";
}

TEST(JobControlE2e, WallmakeSuspendedAndBroughtBackIsDrawnWholeInRawMode) {
  Board board;
  ShellSession shell(board);
  ASSERT_TRUE(shell.ready()) << shell.tmux().capture();
  TmuxSession& tmux = shell.tmux();
  shell.run("stty -g > before; clear; " + withPid(WALL_WALLMAKE_BIN));
  const std::optional<pid_t> pid = waitForPid(board);
  ASSERT_TRUE(pid.has_value());
  const auto atMenu = [&] {
    return tmux.waitFor([&](const std::string& screen) {
      return screen.find("Enter Choice:") != std::string::npos &&
             tmux.cursor() == std::pair<int, int>(45, 15);
    });
  };
  // Stopped by `signal`, then brought back with fg: the terminal was given back under the
  // frame (for SIGTSTP, which the program acts on) and is taken again drawn whole, the cursor
  // where it was, in raw mode without echo.
  const auto stopAndBringBack = [&](int signal, const std::string& shown) {
    SCOPED_TRACE(signal == SIGTSTP ? "SIGTSTP" : "SIGSTOP");
    const std::pair<int, int> cursor = tmux.cursor();
    ASSERT_EQ(0, ::kill(*pid, signal));
    // SIGSTOP cannot be caught: the shell then writes at the cursor, inside the frame.
    ASSERT_TRUE(signal == SIGTSTP ? atPrompt(tmux) : tmux.waitForText("Stopped")) << tmux.capture();
    if (signal == SIGTSTP) {
      const std::vector<std::string> rows = tmux.rows();
      EXPECT_GT(rowHolding(rows, "Stopped"), rowHolding(rows, "   ╚")) << tmux.capture();
      EXPECT_EQ(-1, tmux.cellAt(1, rowHolding(rows, "Stopped")).foreground);
    }
    shell.run("fg");
    EXPECT_TRUE(tmux.waitFor([&](const std::string& screen) {
      const std::vector<std::string> rows = tmux.rows();
      return rowOf(rows, 1).starts_with("Wallmake version") &&
             rowOf(rows, 23).starts_with("   ╚") && rowOf(rows, 24).empty() &&
             rowOf(rows, 25).empty() && screen.find(shown) != std::string::npos &&
             tmux.cursor() == cursor;
    })) << tmux.capture();
    const std::string modes = runShell("stty -a -F " + shellQuoted(tmux.paneTty()));
    EXPECT_NE(std::string::npos, modes.find("-icanon")) << modes;
    EXPECT_NE(std::string::npos, modes.find("-echo ")) << modes;
    EXPECT_NE(std::string::npos, modes.find("-icrnl")) << modes;
  };
  ASSERT_TRUE(atMenu()) << tmux.capture();
  stopAndBringBack(SIGSTOP, "Enter Choice:");

  // A line half typed when the program is suspended is kept, and shown once.
  tmux.type("1");
  tmux.sendKeys("Enter");
  ASSERT_TRUE(tmux.waitForText("Sysop's Name")) << tmux.capture();
  tmux.type("Bo");
  ASSERT_TRUE(tmux.waitForText("Enter the Sysop's Name Bo")) << tmux.capture();
  stopAndBringBack(SIGTSTP, "Enter the Sysop's Name Bo");
  tmux.type("b");
  ASSERT_TRUE(tmux.waitForText("Enter the Sysop's Name Bob")) << tmux.capture();
  tmux.sendKeys("Enter");
  ASSERT_TRUE(tmux.waitForText("Board's Name")) << tmux.capture();
  tmux.type("B");
  tmux.sendKeys("Enter");
  ASSERT_TRUE(tmux.waitForText("Display Directory")) << tmux.capture();
  tmux.type("d/");
  tmux.sendKeys("Enter");
  ASSERT_TRUE(atMenu()) << tmux.capture();
  EXPECT_EQ(std::string::npos, tmux.capture().find("BoBo")) << tmux.capture();
  tmux.type("3");
  tmux.sendKeys("Enter");
  ASSERT_TRUE(atPrompt(tmux)) << tmux.capture();
  shell.run("stty -g > after; echo \"status=$?\"");
  EXPECT_EQ(0, shell.waitForStatus(10s));
  EXPECT_EQ(crlfLines({"B", "Bob", "d/"}), board.read("Wallspin.cfg"));
  // The modes given back at the end are the shell's, as before the run.
  EXPECT_EQ(board.read("before"), board.read("after"));
}

TEST(JobControlE2e, WallspinStartedInTheBackgroundRotatesAndDrawsNothing) {
  Board board;
  board.config("display/");
  board.file("art/a.ans", "a\r\n");
  board.list({"LOGON", "YES", "0", "art/a.ans", "NONE", "NONE", "********"});
  ShellSession shell(board);
  ASSERT_TRUE(shell.ready()) << shell.tmux().capture();
  shell.run("clear; stty tostop; " + std::string(WALL_WALLSPIN_BIN) +
            " & wait -f $!; echo \"status=$?\"");
  EXPECT_EQ(0, shell.waitForStatus(30s)) << shell.tmux().capture();
  const std::string screen = shell.tmux().capture();
  EXPECT_EQ(std::string::npos, screen.find("Stopped")) << screen;
  EXPECT_EQ(std::string::npos, screen.find("Wallspin version")) << screen;
  EXPECT_EQ("a\r\n", board.read("display/LOGON.ans"));
}

TEST(JobControlE2e, WallspinSuspendedThenSentToTheBackgroundFinishesWithoutDrawing) {
  Board board;
  longBoard(board);
  ShellSession shell(board);
  ASSERT_TRUE(shell.ready()) << shell.tmux().capture();
  TmuxSession& tmux = shell.tmux();
  shell.run("clear; " + withPid(WALL_WALLSPIN_BIN));
  const std::optional<pid_t> pid = waitForPid(board);
  ASSERT_TRUE(pid.has_value());
  ASSERT_TRUE(tmux.waitForText("Done Rotating LOGON")) << tmux.capture();
  ASSERT_EQ(0, ::kill(*pid, SIGTSTP));
  ASSERT_TRUE(atPrompt(tmux)) << tmux.capture();
  EXPECT_GT(rowHolding(tmux.rows(), "Stopped"), rowHolding(tmux.rows(), "   ╚")) << tmux.capture();

  // In the background it may neither draw nor set the terminal's modes: either would stop it.
  shell.run("stty tostop; bg; wait -f %1; echo \"status=$?\"");
  EXPECT_EQ(0, shell.waitForStatus(120s)) << tmux.capture();
  EXPECT_EQ(std::string::npos, tmux.capture().find("tty output")) << tmux.capture();
  EXPECT_EQ("a\r\n", board.read("display/LOGON.ans"));
}

TEST(JobControlE2e, AStopRequestWhileStoppedEndsTheRunAsTheBreakKeyDoes) {
  // The status comes from a shell of the job's own, which waits for the end, not for a stop:
  // in the background (the run drawing nothing), and in the foreground (the run suspending
  // itself, the terminal given back, and taken again once it is continued).
  const struct {
    const char* what;
    bool foreground;
  } cases[] = {{"started in the background", false}, {"suspended in the foreground", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    longBoard(board);
    ShellSession shell(board);
    ASSERT_TRUE(shell.ready()) << shell.tmux().capture();
    const std::string run = withPid(WALL_WALLSPIN_BIN) + "; echo \"status=$?\"";
    shell.run("clear; " + (c.foreground ? "( " + run + " )" : "{ " + run + "; } &"));
    const std::optional<pid_t> pid = waitForPid(board);
    ASSERT_TRUE(pid.has_value());
    ASSERT_TRUE(waitForBreakKey(*pid));
    if (c.foreground) {
      ASSERT_TRUE(shell.tmux().waitForText("Done Rotating LOGON"));
    }
    ASSERT_EQ(0, ::kill(*pid, SIGTSTP));
    ASSERT_TRUE(waitForState(*pid, 'T')) << "not stopped while it ran: " << processState(*pid);
    ASSERT_EQ(0, ::kill(*pid, SIGTERM));
    EXPECT_EQ('T', processState(*pid));
    ASSERT_EQ(0, ::kill(*pid, SIGCONT));
    EXPECT_EQ(255, shell.waitForStatus(30s)) << shell.tmux().capture();
    // Nothing is left half-written (the stop may come before the first screen is in place);
    // a drawn screen says why it ended, and under it the shell goes on.
    const std::string shown = listDirectory(board.path() + "/display");
    EXPECT_TRUE(shown.empty() || shown == "LOGON.ans") << shown;
    if (!shown.empty()) {
      EXPECT_EQ("a\r\n", board.read("display/LOGON.ans"));
    }
    if (c.foreground) {
      const std::vector<std::string> rows = shell.tmux().rows();
      EXPECT_NE(0, rowHolding(rows, "^C")) << shell.tmux().capture();
      EXPECT_GT(rowHolding(rows, "status=255"), rowHolding(rows, "   ╚")) << shell.tmux().capture();
    }
  }
}

}  // namespace
}  // namespace wall::test
