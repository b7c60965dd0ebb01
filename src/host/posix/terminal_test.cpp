/*
 * Checks how charsetFor picks a character set, one table row per pair of terminal name and
 * codeset. The rows fix an order of choice: a code page 437 client is known by its name whatever
 * the codeset says, and for other names a UTF-8 codeset gives Utf8 and the rest Ascii.
 */
#include "host/terminal.h"

#include <gtest/gtest.h>

namespace wall {
namespace {

TEST(Terminal, CharsetFollowsTermAndCodeset) {
  struct Case {
    const char* term;
    const char* codeset;
    TerminalCharset charset;
  };
  // A suffix after a hyphen keeps the match ("syncterm-256color"), while a letter joined to either
  // end breaks it ("synctermx", "xsyncterm").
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
  // A failed row prints its pair and the loop goes on.
  for (const Case& c : cases) {
    EXPECT_EQ(c.charset, charsetFor(c.term, c.codeset)) << c.term << " " << c.codeset;
  }
}

}  // namespace
}  // namespace wall
