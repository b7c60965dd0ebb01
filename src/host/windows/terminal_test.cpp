#include "host/terminal.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace wall {
namespace {

bool hasConsole() {
  HANDLE input =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(input, &mode) != 0;
  ::CloseHandle(input);
  return console;
}

// A process with no console (a scheduled task with no window; the test command under Wine) is
// the headless case; with one, the terminal is the console's window.
TEST(WindowsTerminal, OpensExactlyWhenTheProcessHasAConsole) {
  std::unique_ptr<Terminal> terminal = Terminal::open("\x1b[0m");
  if (!hasConsole()) {
    EXPECT_EQ(nullptr, terminal);
    return;
  }
  ASSERT_NE(nullptr, terminal);
  const TerminalSize size = terminal->size();
  EXPECT_EQ(TerminalCharset::Utf8, terminal->charset());
  EXPECT_GT(size.columns, 0);
  EXPECT_GT(size.rows, 0);
  EXPECT_EQ(-1, terminal->receive(0));
}

}  // namespace
}  // namespace wall
