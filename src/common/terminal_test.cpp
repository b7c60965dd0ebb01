/*
 * Checks which charset `charsetFor` picks for pairs of TERM and codeset, one row a pair; the pair
 * is printed when a row fails.
 */
#include "terminal.h"

#include <gtest/gtest.h>

namespace wall {
namespace {

TEST(Terminal, CharsetFollowsTermAndCodeset) {
  struct Case {
    const char* term;
    const char* codeset;
    TerminalCharset charset;
  };
  // A TERM known for code page 437 wins over the codeset, so syncterm with UTF-8 is Cp437;
  // ansiterm has no hyphen after ansi, so its codeset decides.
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
      {"ansi", "UTF-8", TerminalCharset::Cp437},
      {"ansiterm", "UTF-8", TerminalCharset::Utf8},
      {"xterm", "CP437", TerminalCharset::Cp437},
      {"xterm", "IBM437", TerminalCharset::Cp437},
      {"xterm", "cp-437", TerminalCharset::Cp437},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.charset, charsetFor(c.term, c.codeset)) << c.term << " " << c.codeset;
  }
}

}  // namespace
}  // namespace wall
