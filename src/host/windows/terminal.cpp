// The Windows console: the one place that touches the user's screen and keyboard on Windows.
// It opens the console itself (CONIN$ and CONOUT$) whatever standard input and output are, so a
// redirected --verbose still draws; a process with no console (a scheduled task run whether or
// not the user is logged on) has none, and runs headless as on a POSIX host.
//
// Output: with virtual-terminal processing (Windows 10 and later) the renderer's bytes go to the
// console as they are, converted from UTF-8 to UTF-16 (WriteConsoleW), so the code page 437
// glyphs appear as Unicode whatever the console's code page; without it, a small terminal of
// cells (console_cells.h) applies them and the changed rows go to the cell buffer. The window's
// size is the terminal's size.
//
// Input: raw (no line editing, no echo), with Ctrl-C and Ctrl-Break left to the system, which
// hands them to the break key's handler (break_key.cpp). Key events become the bytes of a
// UTF-8 terminal (console_keys.h). The input mode, the output mode and the output code page
// are given back at the end, and also when the program dies of a fault.
#include "host/terminal.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/fatal_stop.h"
#include "host/break_key.h"
#include "host/process.h"
#include "host/windows/break_event.h"
#include "host/windows/console_cells.h"
#include "host/windows/console_keys.h"
#include "host/windows/host_error.h"
#include "host/windows/program_name.h"
#include "host/windows/signal_handlers.h"
#include "host/windows/wide.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef DISABLE_NEWLINE_AUTO_RETURN
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#endif

namespace wall {

struct Terminal::State {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD savedInputMode = 0;
  DWORD savedOutputMode = 0;
  UINT savedOutputCodePage = 0;
  bool virtualTerminal = false;
  ConsoleKeys keys;
  std::string typed;  ///< bytes of keys read and not yet taken
  std::size_t typedAt = 0;
  bool resized = false;
  COORD lastSize{};
  std::unique_ptr<ConsoleCells> cells;  ///< without virtual-terminal processing
};

namespace {

// What the fault handler hands back (signal_handlers.h).
constexpr SignalHandlerState::HandBack& handBack = signalHandlers.handBack;

void writeWide(HANDLE output, const std::wstring& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 16384));
    if (!::WriteConsoleW(output, text.data() + at, want, &written, nullptr) || written == 0) {
      return;
    }
    at += written;
  }
}

LONG WINAPI onFault(EXCEPTION_POINTERS* exception) {
  if (handBack.output != INVALID_HANDLE_VALUE) {
    ::SetConsoleMode(handBack.input, handBack.inputMode);
    if (handBack.virtualTerminal) writeWide(handBack.output, handBack.bytes);
    ::SetConsoleMode(handBack.output, handBack.outputMode);
  }
  return handBack.previous ? handBack.previous(exception) : EXCEPTION_CONTINUE_SEARCH;
}

COORD windowSize(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output, &info)) return COORD{80, 25};
  return COORD{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
               static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

// Wine's console (Wine 8) takes the virtual-terminal mode but does not act on the sequences:
// it passes them on among its own, and the screen comes out scrambled. Under Wine the cell
// buffer is used, which Wine draws faithfully.
bool underWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

HANDLE openConsole(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// The rows `changed` of `cells` into the console's window, and the cursor where the cells' is.
void drawCells(HANDLE output, ConsoleCells& cells) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output, &info)) return;
  const auto [first, last] = cells.takeChangedRows();
  if (first <= last) {
    std::vector<CHAR_INFO> block;
    block.reserve(static_cast<std::size_t>((last - first + 1) * cells.columns()));
    for (int row = first; row <= last; ++row) {
      for (int column = 0; column < cells.columns(); ++column) {
        CHAR_INFO cell{};
        cell.Char.UnicodeChar = cells.at(row, column).character;
        cell.Attributes = cells.at(row, column).attribute;
        block.push_back(cell);
      }
    }
    SMALL_RECT area{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + first),
                    static_cast<SHORT>(info.srWindow.Left + cells.columns() - 1),
                    static_cast<SHORT>(info.srWindow.Top + last)};
    ::WriteConsoleOutputW(
        output, block.data(),
        COORD{static_cast<SHORT>(cells.columns()), static_cast<SHORT>(last - first + 1)},
        COORD{0, 0}, &area);
  }
  // The console rings a BEL it processes. (Not MessageBeep: a console program that loads
  // user32 no longer gets the logoff and shutdown events its break key needs.)
  if (int bells = cells.takeBells(); bells > 0) {
    ::SetConsoleMode(output, ENABLE_PROCESSED_OUTPUT);
    const std::wstring rings(static_cast<std::size_t>(bells), L'\a');
    DWORD written = 0;
    ::WriteConsoleW(output, rings.data(), static_cast<DWORD>(rings.size()), &written, nullptr);
    ::SetConsoleMode(output, 0);
  }
  ::SetConsoleCursorPosition(output,
                             COORD{static_cast<SHORT>(info.srWindow.Left + cells.cursorColumn()),
                                   static_cast<SHORT>(info.srWindow.Top + cells.cursorRow())});
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(std::string_view restoreBytes) {
  auto state = std::make_unique<State>();
  state->input = openConsole(L"CONIN$");
  state->output = openConsole(L"CONOUT$");
  if (state->input == INVALID_HANDLE_VALUE || state->output == INVALID_HANDLE_VALUE ||
      !::GetConsoleMode(state->input, &state->savedInputMode) ||
      !::GetConsoleMode(state->output, &state->savedOutputMode)) {
    if (state->input != INVALID_HANDLE_VALUE) ::CloseHandle(state->input);
    if (state->output != INVALID_HANDLE_VALUE) ::CloseHandle(state->output);
    return nullptr;
  }
  // Ctrl-C stays the system's (processed input), for the break key; window events tell a
  // resize; quick edit is off, so a click cannot freeze the output. Without this raw mode keys
  // would echo behind the screen's back and the editor would get whole lines: the run stops
  // before anything is drawn or touched, the console as it was.
  constexpr DWORD raw = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
  DWORD now = 0;
  if (!::SetConsoleMode(state->input, raw) || !::GetConsoleMode(state->input, &now) ||
      (now & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) != 0) {
    const DWORD error = ::GetLastError() != 0 ? ::GetLastError() : ERROR_INVALID_FUNCTION;
    ::SetConsoleMode(state->input, state->savedInputMode);
    ::CloseHandle(state->input);
    ::CloseHandle(state->output);
    fatalStop(dosErrorFromWin32(error, HostCall::Write),
              "cannot set raw mode on the console: " + win32Words(error));
  }
  state->savedOutputCodePage = ::GetConsoleOutputCP();
  ::SetConsoleOutputCP(CP_UTF8);
  state->virtualTerminal =
      !underWine() &&
      ::SetConsoleMode(state->output, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                          DISABLE_NEWLINE_AUTO_RETURN) != 0;
  if (!state->virtualTerminal) {
    ::SetConsoleMode(state->output, 0);  // no wrap, no processing: cells are written directly
    const COORD size = windowSize(state->output);
    state->cells = std::make_unique<ConsoleCells>(size.Y, size.X);
  }
  state->lastSize = windowSize(state->output);

  handBack.input = state->input;
  handBack.output = state->output;
  handBack.inputMode = state->savedInputMode;
  handBack.outputMode = state->savedOutputMode;
  handBack.bytes = wideOf(restoreBytes);
  handBack.virtualTerminal = state->virtualTerminal;
  handBack.previous = ::SetUnhandledExceptionFilter(onFault);
  return std::unique_ptr<Terminal>(new Terminal(std::move(state)));
}

Terminal::Terminal(std::unique_ptr<State> state) : state_(std::move(state)) {}

Terminal::~Terminal() {
  ::SetUnhandledExceptionFilter(handBack.previous);
  handBack.output = INVALID_HANDLE_VALUE;
  // A destructor cannot stop the program, and the run's own outcome stands: the sysop is told.
  if (!::SetConsoleMode(state_->input, state_->savedInputMode) ||
      !::SetConsoleMode(state_->output, state_->savedOutputMode)) {
    std::fprintf(stderr, "%s: cannot give the console back its modes: %s\n",
                 shownSafely(hostProgramName()).c_str(), win32Words(::GetLastError()).c_str());
  }
  if (state_->savedOutputCodePage != 0) ::SetConsoleOutputCP(state_->savedOutputCodePage);
  ::CloseHandle(state_->input);
  ::CloseHandle(state_->output);
}

// The console takes UTF-16, so every glyph can be shown, whatever TERM or the code page say.
TerminalCharset Terminal::charset() const {
  return TerminalCharset::Utf8;
}

TerminalSize Terminal::size() const {
  const COORD size = windowSize(state_->output);
  return {size.X, size.Y};
}

bool Terminal::takeResize() {
  const COORD size = windowSize(state_->output);
  if (size.X != state_->lastSize.X || size.Y != state_->lastSize.Y) {
    state_->lastSize = size;
    state_->resized = true;
    if (state_->cells) state_->cells = std::make_unique<ConsoleCells>(size.Y, size.X);
  }
  return std::exchange(state_->resized, false);
}

void Terminal::send(std::string_view bytes) {
  if (state_->cells) {
    state_->cells->apply(bytes);
    drawCells(state_->output, *state_->cells);
    return;
  }
  writeWide(state_->output, wideOf(bytes));
}

int Terminal::receive(int timeoutMs) {
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    if (state_->typedAt < state_->typed.size()) {
      return static_cast<unsigned char>(state_->typed[state_->typedAt++]);
    }
    state_->typed.clear();
    state_->typedAt = 0;
    if (breakKeyPressed()) return -1;
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      const ULONGLONG spent = ::GetTickCount64() - start;
      if (spent >= static_cast<ULONGLONG>(timeoutMs)) return -1;
      wait = static_cast<DWORD>(static_cast<ULONGLONG>(timeoutMs) - spent);
    }
    const HANDLE handles[] = {state_->input, breakKeyEvent()};
    const DWORD ready = ::WaitForMultipleObjects(2, handles, FALSE, wait);
    if (ready == WAIT_TIMEOUT || ready == WAIT_OBJECT_0 + 1) return -1;
    if (ready != WAIT_OBJECT_0) return -2;
    INPUT_RECORD records[32];
    DWORD count = 0;
    if (!::ReadConsoleInputW(state_->input, records, 32, &count)) return -2;
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType == KEY_EVENT) {
        state_->typed += state_->keys.bytesOf(records[i].Event.KeyEvent);
      } else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        state_->resized = true;
      }
    }
  }
}

void Terminal::discardInput() {
  ::FlushConsoleInputBuffer(state_->input);
  state_->typed.clear();
  state_->typedAt = 0;
}

// A Windows console has no job control: the program is never suspended and always holds it.
bool Terminal::takeSuspendRequest() {
  return false;
}

void Terminal::suspend(std::string_view) {}

TerminalAccess Terminal::acquire() {
  return TerminalAccess::Held;
}

// A process has one console: a standard stream that is a console handle is that console.
bool Terminal::drawsOn(StandardStream stream) const {
  return isTerminal(stream);
}

}  // namespace wall
