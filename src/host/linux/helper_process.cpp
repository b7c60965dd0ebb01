// The helper processes of the Linux host: programs started with posix_spawn (safe in a process
// with threads), each reading its requests from a socket on its standard input and writing its
// answers back on it, every message its length (8 bytes) and its bytes, sent with no SIGPIPE (a
// helper that died is an answer of nothing, never a signal). Every socket is close-on-exec but
// the one a helper is given, so a helper holds no end of another's and sees the end of its
// requests when this process closes its end or dies, and exits.
#include "host/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "host/linux/host_error.h"

extern char** environ;

namespace wall {
namespace {

bool writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool readAll(int fd, char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool sendMessage(int fd, std::string_view message) {
  std::uint64_t size = message.size();
  char header[8];
  std::memcpy(header, &size, sizeof header);
  return writeAll(fd, header, sizeof header) && writeAll(fd, message.data(), message.size());
}

std::optional<std::string> receiveMessage(int fd) {
  char header[8];
  if (!readAll(fd, header, sizeof header)) return std::nullopt;
  std::uint64_t size = 0;
  std::memcpy(&size, header, sizeof size);
  // A size this process cannot hold (on a 32-bit host) is a message it cannot take.
  if (size > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  std::string message(static_cast<std::size_t>(size), '\0');
  if (!readAll(fd, message.data(), message.size())) return std::nullopt;
  return message;
}

class PosixHelperProcess final : public HelperProcess {
 public:
  PosixHelperProcess(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
  ~PosixHelperProcess() override {
    ::close(socket_);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  PosixHelperProcess(const PosixHelperProcess&) = delete;
  PosixHelperProcess& operator=(const PosixHelperProcess&) = delete;

  std::optional<std::string> ask(std::string_view request, std::string& why) override {
    errno = 0;
    if (sendMessage(socket_, request)) {
      if (std::optional<std::string> answer = receiveMessage(socket_)) return answer;
    }
    why = errno != 0 ? std::strerror(errno) : "the helper process ended";
    return std::nullopt;
  }

 private:
  pid_t pid_;
  int socket_;
};

// Moves `fd` above the standard streams (a process started with one of them closed may be given
// it for a socket), keeping it close-on-exec; false when that fails.
bool aboveStandardStreams(int& fd) {
  if (fd > 2) return true;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  ::close(fd);
  fd = moved;
  return true;
}

}  // namespace

std::unique_ptr<HelperProcess> startHelperProgram(const std::string& program, Failure& failure) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    failure = failureOf(errno, HostCall::OpenFile, "start");
    return nullptr;
  }
  if (!aboveStandardStreams(ends[0]) || !aboveStandardStreams(ends[1])) {
    failure = failureOf(errno, HostCall::OpenFile, "start");
    ::close(ends[0]);
    ::close(ends[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  // The helper's end becomes its standard input; it starts with no signal blocked (a thread
  // that starts it may block some).
  ::posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::string name = program;
  char* arguments[] = {name.data(), nullptr};
  pid_t pid = 0;
  int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  ::close(ends[1]);
  if (error != 0) {
    failure = failureOf(error, HostCall::OpenFile, "start");
    ::close(ends[0]);
    return nullptr;
  }
  return std::make_unique<PosixHelperProcess>(pid, ends[0]);
}

int serveHelperRequests(const HelperWork& work) {
  // A helper is stopped by the program that started it alone: by the end of its requests.
  ::signal(SIGINT, SIG_IGN);
  while (std::optional<std::string> request = receiveMessage(0)) {
    if (!sendMessage(0, work(*request))) break;
  }
  return 0;
}

}  // namespace wall
