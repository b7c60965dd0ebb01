/*
 * Checks the two Linux terminal helpers against known answers. The character set choice is pure,
 * so a table of inputs drives it. The mode setter needs a real descriptor, so it gets a
 * pseudo-terminal, then a pipe and a closed descriptor for its failures.
 */
#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "host/linux/terminal_modes.h"

namespace wall {
namespace {

TEST(Terminal, CharsetFollowsTermAndCodeset) {
  struct Case {
    const char* term;
    const char* codeset;
    TerminalCharset charset;
  };
  // TERM outranks the codeset: "syncterm" gives Cp437 even with UTF-8. The rows also pin the edges
  // of a name: "syncterm-256color" counts, while "synctermx" and "xsyncterm" fall back to the
  // codeset.
  const Case cases[] = {
      {"xterm-256color", "UTF-8", TerminalCharset::Utf8},
      {"tmux-256color", "utf8", TerminalCharset::Utf8},
      {"xterm", "ANSI_X3.4-1968", TerminalCharset::Ascii},
      {"linux", "ISO-8859-1", TerminalCharset::Ascii},
      {"", "", TerminalCharset::Ascii},
      {"syncterm", "UTF-8", TerminalCharset::Cp437},
      {"syncterm-256color", "ANSI_X3.4-1968", TerminalCharset::Cp437},
      {"pcansi", "UTF-8", TerminalCharset::Cp437},
      {"ansi-bbs", "", TerminalCharset::Cp437},
      {"pcansi-25", "", TerminalCharset::Cp437},
      {"ansi.sys", "", TerminalCharset::Cp437},
      {"ansi.sysk", "UTF-8", TerminalCharset::Cp437},
      {"nansi.sys-old", "", TerminalCharset::Cp437},
      // Names many terminals claim, and a codeset alone, are no code page 437 client.
      {"ansi", "UTF-8", TerminalCharset::Utf8},
      {"ansi", "ANSI_X3.4-1968", TerminalCharset::Ascii},
      {"ansi-m", "", TerminalCharset::Ascii},
      {"ansiterm", "UTF-8", TerminalCharset::Utf8},
      {"synctermx", "", TerminalCharset::Ascii},
      {"xsyncterm", "UTF-8", TerminalCharset::Utf8},
      {"xterm", "CP437", TerminalCharset::Ascii},
      {"xterm", "IBM437", TerminalCharset::Ascii},
  };
  for (const Case& c : cases) {
    // All rows share this line, so the printed pair tells which one failed.
    EXPECT_EQ(c.charset, charsetFor(c.term, c.codeset)) << c.term << " " << c.codeset;
  }
}

// A pseudo-terminal stands in for the controlling one: the modes are set and read back.
TEST(Terminal, ModesAreSetAndCheckedOrTheFailureGiven) {
  // O_NOCTTY keeps the pair from becoming the test process's controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, grantpt(master));
  // The slave side cannot be opened until it is unlocked.
  ASSERT_EQ(0, unlockpt(master));
  const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios saved{};
  ASSERT_EQ(0, tcgetattr(slave, &saved));
  // Echo must start on, or finding it off later would prove nothing.
  ASSERT_NE(0u, saved.c_lflag & ECHO);

  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  EXPECT_EQ(0, setTerminalModes(slave, raw));
  termios now{};
  ASSERT_EQ(0, tcgetattr(slave, &now));
  EXPECT_EQ(0u, now.c_lflag & (ECHO | ICANON));
  EXPECT_EQ(0, setTerminalModes(slave, saved));
  ASSERT_EQ(0, tcgetattr(slave, &now));
  EXPECT_EQ(ECHO | ICANON, now.c_lflag & (ECHO | ICANON));

  // Something that is no terminal takes no modes, and says so.
  int pipeEnds[2];
  ASSERT_EQ(0, ::pipe(pipeEnds));
  EXPECT_EQ(ENOTTY, setTerminalModes(pipeEnds[1], raw));
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  ::close(slave);
  // No descriptor is opened after the close, so this number cannot have been reused and still
  // names nothing.
  EXPECT_EQ(EBADF, setTerminalModes(slave, raw));
  ::close(master);
}

}  // namespace
}  // namespace wall
