// The helper processes of the Linux host: forked children, each reading its requests from a
// socket pair and writing its answers back, every message its length (8 bytes) and its bytes,
// sent with no SIGPIPE (a helper that died is an answer of nothing, never a signal). A child
// holds no end of another helper's sockets, so each sees the end of its requests when this
// process closes them or dies, and exits.
#include "host/helper_process.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wall {
namespace {

// This process's ends of every helper's pipes, which a helper forked later closes; helpers end
// on the threads that used them, so the list has a lock.
std::vector<int>& helperEnds() {
  static std::vector<int> ends;
  return ends;
}
std::mutex helperEndsLock;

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
    forget(socket_);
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
  static void forget(int fd) {
    std::lock_guard<std::mutex> lock(helperEndsLock);
    std::vector<int>& ends = helperEnds();
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ends[i] == fd) {
        ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  pid_t pid_;
  int socket_;
};

}  // namespace

std::unique_ptr<HelperProcess> startHelper(const HelperWork& work, std::string& why) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  // What waits in the C library's buffers is written once, by this process.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    why = std::strerror(errno);
    ::close(ends[0]);
    ::close(ends[1]);
    return nullptr;
  }
  if (pid == 0) {
    for (int fd : helperEnds()) ::close(fd);
    ::close(ends[0]);
    // A helper is stopped by its parent alone: by the end of its requests.
    ::signal(SIGINT, SIG_IGN);
    while (std::optional<std::string> request = receiveMessage(ends[1])) {
      if (!sendMessage(ends[1], work(*request))) break;
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::lock_guard<std::mutex> lock(helperEndsLock);
  helperEnds().push_back(ends[0]);
  return std::make_unique<PosixHelperProcess>(pid, ends[0]);
}

}  // namespace wall
