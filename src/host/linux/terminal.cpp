#include "host/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "host/break_key.h"
#include "host/linux/break_signals.h"
#include "host/linux/host_error.h"
#include "host/linux/program_name.h"
#include "host/linux/signal_handlers.h"
#include "host/linux/terminal_modes.h"
#include "host/process.h"

namespace wall {
namespace {

extern "C" void onResizeSignal(int) {
  signalHandlers.resizeFlag = 1;
  signalHandlers.terminalEvents = signalHandlers.terminalEvents + 1;
}

// Job control. SIGTSTP only asks: the console gives the terminal back at its next write or key
// wait, from the model, and then stops. SIGCONT ends a wait, so that the screen comes back at
// once. SIGTTIN and SIGTTOU are never provoked: nothing is sent to the terminal, and no key read,
// while the program is not in its foreground process group.
extern "C" void onSuspendSignal(int) {
  signalHandlers.suspendFlag = 1;
  signalHandlers.terminalEvents = signalHandlers.terminalEvents + 1;
}

extern "C" void onContinueSignal(int) {
  signalHandlers.continuedFlag = 1;
  signalHandlers.terminalEvents = signalHandlers.terminalEvents + 1;
}

// What the fault handler hands back (signal_handlers.h).
constexpr SignalHandlerState::HandBack& handBack = signalHandlers.handBack;

extern "C" void onFaultSignal(int signal, siginfo_t* info, void*) {
  // A terminal given back, or one of another process group's, is not touched: from the
  // background that would stop the program on its way down.
  if (handBack.fd >= 0 && handBack.held != 0 && tcgetpgrp(handBack.fd) == getpgrp()) {
    // Nothing could be done here about a failure: the program is going down either way.
    tcsetattr(handBack.fd, TCSANOW, &handBack.saved);
    [[maybe_unused]] ssize_t ignored = ::write(handBack.fd, handBack.bytes, handBack.length);
  }
  for (std::size_t i = 0; i < std::size(faultSignals); ++i) {
    if (faultSignals[i] == signal) sigaction(signal, &handBack.previous[i], nullptr);
  }
  // A faulting instruction runs again when the handler returns and faults again; any other
  // signal (sent by a process, or by abort) is sent again, and arrives once the handler is done.
  const bool faultingInstruction =
      (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE) &&
      info != nullptr && info->si_code > 0;
  if (!faultingInstruction) raise(signal);
}

void installFaultHandBack(int fd, const termios& saved, std::string_view bytes) {
  handBack.fd = fd;
  handBack.saved = saved;
  handBack.held = 1;
  handBack.length = std::min(bytes.size(), sizeof handBack.bytes);
  std::copy_n(bytes.data(), handBack.length, handBack.bytes);
  struct sigaction action {};
  action.sa_sigaction = onFaultSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  for (std::size_t i = 0; i < std::size(faultSignals); ++i) {
    // A handling that cannot be read could not be put back: that signal is left as it is (the
    // terminal then stays raw after that fault, as it would without this hand-back).
    if (sigaction(faultSignals[i], nullptr, &handBack.previous[i]) != 0) continue;
    // An ignored signal stays ignored.
    if ((handBack.previous[i].sa_flags & SA_SIGINFO) == 0 &&
        handBack.previous[i].sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(faultSignals[i], &action, nullptr);
  }
}

void removeFaultHandBack() {
  for (std::size_t i = 0; i < std::size(faultSignals); ++i) {
    struct sigaction current {};
    if (sigaction(faultSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == onFaultSignal) {
      sigaction(faultSignals[i], &handBack.previous[i], nullptr);
    }
  }
  handBack.fd = -1;
}

std::string normalized(std::string_view name) {
  std::string result;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return result;
}

bool inForeground(int fd) {
  return tcgetpgrp(fd) == getpgrp();
}

// The modes of a run: raw, with only the interrupt character left as a signal.
termios rawModesOf(const termios& saved) {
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
  return raw;
}

// Catches `signal` with `handler` (restarting what it interrupts) unless it is ignored or
// handled at start; gives whether it did.
bool catchSignal(int signal, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0) return false;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return false;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(signal, &action, nullptr) == 0;
}

void defaultSignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Stops the program as `signal` does by default, and returns once it is continued. In a process
// group that no shell looks after (an orphaned one) the host does not stop it.
void stopAs(int signal) {
  struct sigaction previous {};
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  if (sigaction(signal, &action, &previous) != 0) return;
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigset_t mask;
  sigprocmask(SIG_UNBLOCK, &only, &mask);
  raise(signal);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(signal, &previous, nullptr);
}

// The locale's codeset, without leaving the process's locale changed: text handling elsewhere
// relies on the C locale.
std::string localeCodeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "")) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

}  // namespace

int setTerminalModes(int fd, const termios& modes) {
  int result = 0;
  do {
    result = tcsetattr(fd, TCSADRAIN, &modes);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return errno;
  // tcsetattr succeeds when the terminal took any one of the changes: the ones the line editor
  // and the echo rely on are read back.
  termios now{};
  if (tcgetattr(fd, &now) != 0) return errno;
  constexpr tcflag_t relied = ECHO | ICANON | ISIG;
  if ((now.c_lflag & relied) != (modes.c_lflag & relied)) return EINVAL;
  return 0;
}

TerminalCharset charsetFor(std::string_view term, std::string_view codeset) {
  // Only a TERM that names a client drawing code page 437 itself gets the bytes raw: BBS clients
  // and the DOS ANSI drivers, and their variants ("syncterm-256color", "pcansi-25"). Bytes
  // 128-159 are letters there, but C1 controls (CSI, OSC) on any terminal that merely claims to
  // be one, so a generic name such as "ansi", set by many terminals that speak UTF-8 or Latin-1,
  // or a locale's codeset alone, never chooses it.
  constexpr std::string_view cp437Terms[] = {"syncterm",  "pcansi",    "ansi-bbs",  "ansi.sys",
                                             "ansi.sysk", "nansi.sys", "nansi.sysk"};
  for (std::string_view name : cp437Terms) {
    if (term == name || (term.starts_with(name) && term.substr(name.size()).starts_with("-"))) {
      return TerminalCharset::Cp437;
    }
  }
  if (normalized(codeset) == "UTF8") return TerminalCharset::Utf8;
  return TerminalCharset::Ascii;
}

struct Terminal::State {
  int fd = -1;
  termios saved{};  ///< the modes the terminal is given back with
  TerminalCharset charset{};
  bool held = false;       ///< in raw mode: not given back since it was last taken
  bool away = false;       ///< found outside the foreground since it was last taken
  bool suspends = false;   ///< SIGTSTP is the program's to act on
  bool continues = false;  ///< SIGCONT is caught, so that a wait ends

  // What the terminal last said, and the count of signalHandlers.terminalEvents then: the
  // foreground changes only across a stop and a continue (a shell's fg and bg), the size with a
  // resize, and each of them is signalled, so the terminal is asked again only after one (or at a
  // key wait). Without SIGCONT caught, the foreground is asked every time.
  bool foreground = false;
  std::sig_atomic_t foregroundAsked = -1;
  bool foregroundKnown = false;
  TerminalSize size;
  std::sig_atomic_t sizeAsked = -1;
  bool sizeKnown = false;

  bool inForeground() {
    const std::sig_atomic_t now = signalHandlers.terminalEvents;
    if (continues && foregroundKnown && foregroundAsked == now) return foreground;
    return foregroundNow(now);
  }
  bool foregroundNow(std::sig_atomic_t now) {
    foreground = wall::inForeground(fd);
    foregroundAsked = now;
    foregroundKnown = true;
    return foreground;
  }
};

std::unique_ptr<Terminal> Terminal::open(std::string_view restoreBytes) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  termios saved{};
  // A background job (`wallspin &`) may not change the terminal's modes or draw: it runs as a
  // headless run does.
  if (!inForeground(fd) || tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    return nullptr;
  }
  const termios raw = rawModesOf(saved);
  // Without raw mode keys would echo behind the screen's back and the editor would get whole
  // lines: the run stops before anything is drawn or touched, the terminal as it was.
  if (const int error = setTerminalModes(fd, raw); error != 0) {
    setTerminalModes(fd, saved);
    ::close(fd);
    fatalStop(dosErrorFromHost(error, HostCall::Write),
              hostFailureWords("set raw mode on", "the terminal /dev/tty", error));
  }

  struct sigaction action {};
  action.sa_handler = onResizeSignal;
  sigemptyset(&action.sa_mask);
  // Should it fail, a resize is only noticed at the next full draw: no reason to stop a run.
  sigaction(SIGWINCH, &action, nullptr);
  installFaultHandBack(fd, saved, restoreBytes);
  // Should these fail, the program cannot be suspended, as before: no reason to stop a run.
  signalHandlers.suspendFlag = 0;
  signalHandlers.continuedFlag = 0;
  const bool suspends = catchSignal(SIGTSTP, onSuspendSignal);
  const bool continues = catchSignal(SIGCONT, onContinueSignal);

  const char* term = std::getenv("TERM");
  const TerminalCharset charset = charsetFor(term ? term : "", localeCodeset());
  auto state = std::make_unique<State>();
  state->fd = fd;
  state->saved = saved;
  state->charset = charset;
  state->held = true;
  state->away = false;
  state->suspends = suspends;
  state->continues = continues;
  return std::unique_ptr<Terminal>(new Terminal(std::move(state)));
}

Terminal::Terminal(std::unique_ptr<State> state) : state_(std::move(state)) {}

Terminal::~Terminal() {
  removeFaultHandBack();
  if (state_->suspends) defaultSignal(SIGTSTP);
  if (state_->continues) defaultSignal(SIGCONT);
  // A terminal given back at a stop, or one whose foreground is another job's, is left as it
  // is: the program ends in the background without touching it.
  const bool ours = state_->held && wall::inForeground(state_->fd);
  // A destructor cannot stop the program, and the run's own outcome stands: the sysop is told
  // how to get the terminal back.
  if (const int error = ours ? setTerminalModes(state_->fd, state_->saved) : 0; error != 0) {
    std::fprintf(stderr, "%s: cannot give the terminal back its modes: %s (stty sane mends it)\n",
                 shownSafely(hostProgramName()).c_str(), std::strerror(error));
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
  ::close(state_->fd);
}

TerminalCharset Terminal::charset() const {
  return state_->charset;
}

TerminalSize Terminal::size() const {
  State& state = *state_;
  const std::sig_atomic_t now = signalHandlers.terminalEvents;
  if (state.sizeKnown && state.sizeAsked == now) return state.size;
  TerminalSize size;
  winsize window{};
  if (ioctl(state.fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    size.columns = window.ws_col;
    size.rows = window.ws_row;
  }
  state.size = size;
  state.sizeAsked = now;
  state.sizeKnown = true;
  return size;
}

bool Terminal::takeResize() {
  if (signalHandlers.resizeFlag == 0) return false;
  signalHandlers.resizeFlag = 0;
  return true;
}

void Terminal::send(std::string_view bytes) {
  if (!state_->held || !state_->inForeground()) return;
  while (!bytes.empty()) {
    const ssize_t written = ::write(state_->fd, bytes.data(), bytes.size());
    // A stop request ends a write the terminal does not take (a stalled link): the console
    // acts on it next.
    if (written < 0 && errno == EINTR && !breakKeyPressed()) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

int Terminal::receive(int timeoutMs) {
  // Keys are for the foreground job: away from it the program stops until it is brought back
  // (as a read would stop it, with SIGTTIN), and then draws its screen again before it reads.
  // A terminal that is gone has no foreground: the poll below tells.
  const pid_t foreground = tcgetpgrp(state_->fd);
  // The answer is kept for the writes until the next signal.
  state_->foreground = foreground == getpgrp();
  state_->foregroundAsked = signalHandlers.terminalEvents;
  state_->foregroundKnown = true;
  if (foreground != -1 && foreground != getpgrp()) {
    stopAs(SIGTTIN);
    // Where the host does not stop it (no shell looks after its process group), it waits a
    // little rather than spinning.
    if (!inForeground(state_->fd)) poll(nullptr, 0, timeoutMs < 0 ? 200 : std::min(timeoutMs, 200));
    return -1;
  }
  // A signal that comes after the console looked at its flags and before the wait begins
  // would otherwise be seen only at the next key: the signals the console acts on are held back
  // while the flags are looked at once more, and let through only inside the wait (ppoll),
  // which they then end.
  sigset_t held;
  sigemptyset(&held);
  for (int signal : breakSignals()) sigaddset(&held, signal);
  for (int signal : {SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&held, signal);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &held, &before);
  if (breakKeyPressed() || signalHandlers.resizeFlag != 0 || signalHandlers.suspendFlag != 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return -1;
  }
  pollfd wanted{state_->fd, POLLIN, 0};
  timespec limit{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  const int ready = ppoll(&wanted, 1, timeoutMs < 0 ? nullptr : &limit, &before);
  const int pollError = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (ready < 0) return pollError == EINTR ? -1 : -2;
  if (ready == 0) return -1;
  if ((wanted.revents & POLLIN) == 0) return -2;  // hang-up or error with nothing left to read
  unsigned char byte = 0;
  const ssize_t got = ::read(state_->fd, &byte, 1);
  if (got == 1) return byte;
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
  return -2;
}

void Terminal::discardInput() {
  if (state_->inForeground()) tcflush(state_->fd, TCIFLUSH);
}

bool Terminal::takeSuspendRequest() {
  if (signalHandlers.suspendFlag == 0) return false;
  signalHandlers.suspendFlag = 0;
  return true;
}

void Terminal::suspend(std::string_view bytes) {
  if (state_->held && state_->inForeground()) {
    send(bytes);
    // Given back as at the end of a run; a failure is noticed when it is taken again.
    setTerminalModes(state_->fd, state_->saved);
    state_->held = false;
    handBack.held = 0;
  }
  stopAs(SIGTSTP);
}

TerminalAccess Terminal::acquire() {
  State& state = *state_;
  if (!state.inForeground()) {
    state.away = true;
    return TerminalAccess::Away;
  }
  const bool continued = signalHandlers.continuedFlag != 0;
  signalHandlers.continuedFlag = 0;
  if (state.held && !state.away && !continued) return TerminalAccess::Held;
  // A terminal given back is taken as the shell leaves it now, and given back so at the end.
  if (!state.held) {
    termios now{};
    if (tcgetattr(state.fd, &now) == 0) state.saved = now;
  }
  // Should raw mode not take, keys echo until the next stop and start; the run goes on.
  setTerminalModes(state.fd, rawModesOf(state.saved));
  state.held = true;
  state.away = false;
  handBack.saved = state.saved;
  handBack.held = 1;
  return TerminalAccess::Retaken;
}

bool Terminal::drawsOn(StandardStream stream) const {
  if (!state_->held || !state_->inForeground()) return false;
  const int streamFd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  // The terminal of this session is the one terminal whose session is this process's.
  if (::isatty(streamFd) != 1) return false;
  const pid_t session = tcgetsid(streamFd);
  return session != -1 && session == tcgetsid(state_->fd);
}

}  // namespace wall
