// The helper processes of a POSIX host: forked children, each reading its requests from one
// pipe and writing its answers to another, every message its length (8 bytes) and its bytes.
// A child holds no end of another helper's pipes, so each sees the end of its requests when
// this process closes them or dies, and exits.
#include "host/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace wall {
namespace {

// This process's ends of every helper's pipes, which a helper forked later closes.
std::vector<int>& helperEnds() {
  static std::vector<int> ends;
  return ends;
}

bool writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, bytes, size);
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
  std::string message(size, '\0');
  if (!readAll(fd, message.data(), message.size())) return std::nullopt;
  return message;
}

class PosixHelperProcess final : public HelperProcess {
 public:
  PosixHelperProcess(pid_t pid, int requests, int answers)
      : pid_(pid), requests_(requests), answers_(answers) {}
  ~PosixHelperProcess() override {
    forget(requests_);
    forget(answers_);
    ::close(requests_);
    ::close(answers_);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  PosixHelperProcess(const PosixHelperProcess&) = delete;
  PosixHelperProcess& operator=(const PosixHelperProcess&) = delete;

  std::optional<std::string> ask(std::string_view request, std::string& why) override {
    if (sendMessage(requests_, request)) {
      if (std::optional<std::string> answer = receiveMessage(answers_)) return answer;
    }
    why = errno != 0 ? std::strerror(errno) : "the helper process ended";
    return std::nullopt;
  }

 private:
  static void forget(int fd) {
    std::vector<int>& ends = helperEnds();
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ends[i] == fd) {
        ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  pid_t pid_;
  int requests_, answers_;
};

}  // namespace

std::unique_ptr<HelperProcess> startHelper(const HelperWork& work, std::string& why) {
  int requests[2], answers[2];
  if (::pipe2(requests, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  if (::pipe2(answers, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    ::close(requests[0]);
    ::close(requests[1]);
    return nullptr;
  }
  // What waits in the C library's buffers is written once, by this process.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    why = std::strerror(errno);
    for (int fd : {requests[0], requests[1], answers[0], answers[1]}) ::close(fd);
    return nullptr;
  }
  if (pid == 0) {
    for (int fd : helperEnds()) ::close(fd);
    ::close(requests[1]);
    ::close(answers[0]);
    // A helper is stopped by its parent alone (the end of its requests), and a write to a
    // parent that is gone ends it without a signal's message.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGPIPE, SIG_DFL);
    while (std::optional<std::string> request = receiveMessage(requests[0])) {
      if (!sendMessage(answers[1], work(*request))) break;
    }
    ::_exit(0);
  }
  ::close(requests[0]);
  ::close(answers[1]);
  helperEnds().push_back(requests[1]);
  helperEnds().push_back(answers[0]);
  return std::make_unique<PosixHelperProcess>(pid, requests[1], answers[0]);
}

}  // namespace wall
