/*
 * Holds the controlling terminal in a raw mode for the life of a Terminal, passes bytes to and
 * from it, and picks the charset from TERM and the locale's codeset. `open` saves the old settings
 * and the destructor puts them back. A change of window size arrives as a signal that sets one
 * flag for the whole process; `takeResize` reads and clears it, and `view` asks for the size anew
 * at each call.
 */
#include "terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <string>

namespace wall {
namespace {

// Written in a signal handler, where little more than a flag of this type may be touched.
volatile std::sig_atomic_t resizeFlag = 0;

extern "C" void onResizeSignal(int) {
  resizeFlag = 1;
}

std::string normalized(std::string_view name) {
  std::string result;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return result;
}

// The locale's codeset, without leaving the process's locale changed: text handling elsewhere
// relies on the C locale.
std::string localeCodeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied at once: the next setlocale call may overwrite the string that `current` points to.
  const std::string saved = current ? current : "C";
  std::string codeset;
  // A locale that cannot be set leaves the codeset empty, which counts as ASCII unless TERM
  // decides.
  if (std::setlocale(LC_CTYPE, "")) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

}  // namespace

TerminalCharset charsetFor(std::string_view term, std::string_view codeset) {
  // Terminals of BBS clients, which draw code page 437 bytes themselves, and their variants.
  constexpr std::string_view cp437Terms[] = {"syncterm", "pcansi", "ansi-bbs", "ansi.sys", "ansi"};
  for (std::string_view name : cp437Terms) {
    // Matches the name alone or before a hyphen: syncterm-256color passes, ansiterm does not.
    if (term == name || (term.starts_with(name) && term.substr(name.size()).starts_with("-"))) {
      return TerminalCharset::Cp437;
    }
  }
  const std::string set = normalized(codeset);
  if (set == "CP437" || set == "IBM437" || set == "437") return TerminalCharset::Cp437;
  if (set == "UTF8") return TerminalCharset::Utf8;
  return TerminalCharset::Ascii;
}

std::unique_ptr<Terminal> Terminal::open() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    return nullptr;
  }
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;  // the interrupt character stays the break key
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the renderer's LF moves down, nothing more
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  raw.c_cc[VLNEXT] = _POSIX_VDISABLE;
  tcsetattr(fd, TCSADRAIN, &raw);

  struct sigaction action {};
  action.sa_handler = onResizeSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);

  const char* term = std::getenv("TERM");
  const TerminalCharset charset = charsetFor(term ? term : "", localeCodeset());
  return std::unique_ptr<Terminal>(new Terminal(fd, saved, charset));
}

Terminal::Terminal(int fd, const termios& saved, TerminalCharset charset)
    : fd_(fd), saved_(saved), charset_(charset) {}

Terminal::~Terminal() {
  tcsetattr(fd_, TCSADRAIN, &saved_);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
  ::close(fd_);
}

TerminalView Terminal::view() const {
  TerminalView view;
  view.charset = charset_;
  winsize size{};
  // A size of 0 means unknown; the view then keeps its defaults.
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    view.columns = size.ws_col;
    view.rows = size.ws_row;
  }
  return view;
}

bool Terminal::takeResize() {
  if (resizeFlag == 0) return false;
  // Cleared before the caller asks for the size, so a later resize sets it again.
  resizeFlag = 0;
  return true;
}

void Terminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    // A write may take only part of the bytes, so the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

int Terminal::receive(int timeoutMs) {
  pollfd wanted{fd_, POLLIN, 0};
  const int ready = poll(&wanted, 1, timeoutMs);
  // -1 means no byte yet, -2 that input is over. A signal such as a resize cuts the wait short and
  // counts as -1, so the caller gets a chance to act on it.
  if (ready < 0) return errno == EINTR ? -1 : -2;
  if (ready == 0) return -1;
  if ((wanted.revents & POLLIN) == 0) return -2;  // hang-up or error with nothing left to read
  unsigned char byte = 0;
  const ssize_t got = ::read(fd_, &byte, 1);
  if (got == 1) return byte;
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
  return -2;
}

void Terminal::discardInput() {
  tcflush(fd_, TCIFLUSH);
}

}  // namespace wall
