// The terminal a sysop gets back: whatever signal ends a program, the terminal's modes, its
// automatic wrap and its colours are as they were before; and bytes 128-159 of a file reach a
// terminal raw only when TERM names a code page 437 client.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "tmux_session.h"

namespace wall::test {
namespace {

// Runs the program of $2 in directory $1 between two readings of the terminal's modes, then
// shows whether the terminal wraps (81 zeros after "AFTER") and in which colours it writes.
// The program's pid is in "pid" while it runs; with $3, the signal of that name is ignored
// from the start, as nohup does.
constexpr const char* handBackScript = R"(cd "$1" || exit 99
stty -g > before
[ -n "$3" ] && trap '' "$3"
sh -c 'echo $$ > pid.new && mv pid.new pid && exec "$0"' "$2"
status=$?
stty -g > after
printf '\r\n\033[J'
printf 'AFTER%081d\r\nEND' 0
exit $status
)";

std::optional<pid_t> waitForPid(const Board& board) {
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string text = board.read("pid");
    if (text != "<missing>") return static_cast<pid_t>(std::stol(text));
    ::usleep(10000);
  }
  return std::nullopt;
}

// A signal mask of /proc/PID/status ("SigIgn:", "SigCgt:").
std::uint64_t signalMask(pid_t pid, const std::string& field) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find(field);
  if (at == std::string::npos) return 0;
  return std::stoull(status.substr(at + field.size()), nullptr, 16);
}

TEST(TerminalHandBack, EverySignalThatEndsWallmakeGivesTheTerminalBack) {
  // The signals of a program that went wrong end it by the signal (or a sanitizer's report);
  // every other one as the break key does.
  const struct {
    int signal;
    const char* name;
    bool breakKey;
  } cases[] = {{SIGQUIT, "QUIT", true},  {SIGUSR1, "USR1", true}, {SIGUSR2, "USR2", true},
               {SIGALRM, "ALRM", true},  {SIGPIPE, "PIPE", true}, {SIGTERM, "TERM", true},
               {SIGSEGV, "SEGV", false}, {SIGABRT, "ABRT", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.file("handback.sh", handBackScript);
    TmuxSession session("sh " + shellQuoted(board.path() + "/handback.sh") + " " +
                        shellQuoted(board.path()) + " " + shellQuoted(WALL_WALLMAKE_BIN));
    const std::optional<pid_t> pid = waitForPid(board);
    ASSERT_TRUE(pid.has_value());
    ASSERT_TRUE(session.waitForText("Wallmake version")) << session.capture();
    ASSERT_EQ(0, ::kill(*pid, c.signal));
    const std::optional<int> status = session.waitForExit();
    ASSERT_TRUE(status.has_value());
    if (c.breakKey) {
      EXPECT_EQ(255, *status);
    } else {
      EXPECT_NE(0, *status);
      EXPECT_NE(255, *status);
    }

    EXPECT_EQ(board.read("before"), board.read("after"));
    const std::vector<std::string> rows = session.rows();
    std::size_t after = 0;
    while (after < rows.size() && !rows[after].starts_with("AFTER")) ++after;
    ASSERT_LT(after + 2, rows.size()) << session.capture();
    EXPECT_EQ("000000", rows[after + 1]);  // wrapped: automatic wrap is on again
    EXPECT_EQ("END", rows[after + 2]);
    const PaneCell cell = session.cellAt(1, static_cast<int>(after) + 1);
    EXPECT_EQ("A", cell.glyph);
    EXPECT_EQ(-1, cell.foreground);
    EXPECT_EQ(-1, cell.background);
    EXPECT_FALSE(cell.blink);
  }
}

TEST(TerminalHandBack, ASignalIgnoredAtStartStaysIgnored) {
  Board board;
  board.file("handback.sh", handBackScript);
  TmuxSession session("sh " + shellQuoted(board.path() + "/handback.sh") + " " +
                      shellQuoted(board.path()) + " " + shellQuoted(WALL_WALLMAKE_BIN) + " USR1");
  const std::optional<pid_t> pid = waitForPid(board);
  ASSERT_TRUE(pid.has_value());
  ASSERT_TRUE(session.waitForText("Wallmake version")) << session.capture();
  // Once it draws, its handlers are in place: SIGUSR1 is still ignored, SIGUSR2 is caught.
  const std::uint64_t ignored = signalMask(*pid, "SigIgn:");
  const std::uint64_t caught = signalMask(*pid, "SigCgt:");
  EXPECT_NE(0u, ignored & (1ull << (SIGUSR1 - 1)));
  EXPECT_EQ(0u, caught & (1ull << (SIGUSR1 - 1)));
  EXPECT_NE(0u, caught & (1ull << (SIGUSR2 - 1)));
  ASSERT_EQ(0, ::kill(*pid, SIGUSR1));
  ASSERT_EQ(0, ::kill(*pid, SIGTERM));
  EXPECT_EQ(255, session.waitForExit());
  EXPECT_EQ(board.read("before"), board.read("after"));
}

// A by-day line holding 9B "2J" 9D "0;TITLE" 9C: on a code page 437 client the letters ¢ ¥ £,
// on a terminal that only claims to be one a CSI and an OSC.
TEST(TerminalHandBack, ControlBytes128To159AreGlyphsUnlessTermNamesACp437Client) {
  const struct {
    const char* term;
    const char* lang;
    const char* shown;
  } cases[] = {
      {"ansi", "C.UTF-8", "¢2J¥0;TITLE£NONENONE"},
      {"ansi", "C", "?2J?0;TITLE?NONENONE"},
      {"xterm-256color", "C.UTF-8", "¢2J¥0;TITLE£NONENONE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.lang);
    Board board;
    board.config("display/");
    std::string list = "NEWS\r\nNO\r\n";
    for (int day = 0; day < 7; ++day)
      list +=
          "\x9B"
          "2J\x9D"
          "0;TITLE\x9C\r\nNONE\r\nNONE\r\n";
    board.file("Wallspin.dat", list + "********\r\n");
    TmuxSession session(
        "sh -c " + shellQuoted("cd " + shellQuoted(board.path()) + " && exec " + WALL_WALLSPIN_BIN),
        {{"TERM", c.term}, {"LANG", c.lang}});
    ASSERT_EQ(0, session.waitForExit());
    const std::vector<std::string> rows = session.rows();
    ASSERT_GE(rows.size(), 7u) << session.capture();
    EXPECT_TRUE(rows[6].starts_with(c.shown)) << rows[6];
    EXPECT_TRUE(rows[0].starts_with("Wallspin version")) << rows[0];  // no screen cleared
  }
}

}  // namespace
}  // namespace wall::test
