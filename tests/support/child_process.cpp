#include "child_process.h"

namespace wall::test {

std::pair<std::string, std::string> drainTogether(int outFd, int errFd) {
  std::pair<std::string, std::string> texts;
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* into[2] = {&texts.first, &texts.second};
  char chunk[4096];
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;  // poll passes over a negative descriptor
        --open;
        continue;
      }
      into[i]->append(chunk, static_cast<std::size_t>(n));
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  return texts;
}

void waitForChild(pid_t pid, ChildResult& result) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return;
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.killedBy = WTERMSIG(status);
}

ChildResult runInChild(const std::function<int()>& body, const std::string& directory,
                       const std::function<void()>& prepare) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
  const pid_t pid = forkChild([&] {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    ::close(out[1]);
    ::close(err[1]);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    if (::chdir(directory.c_str()) != 0) return 250;
    if (prepare) prepare();
    return body();
  });
  ::close(out[1]);
  ::close(err[1]);
  ChildResult result;
  std::tie(result.output, result.errors) = drainTogether(out[0], err[0]);
  waitForChild(pid, result);
  return result;
}

ChildResult runProgramHeadless(const std::vector<std::string>& argv, const std::string& directory,
                               const std::function<void()>& prepare) {
  return runInChild(
      [&] {
        ::setsid();
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        return 127;
      },
      directory, prepare);
}

void dropToNobody() {
  if (::getuid() != 0) return;
  if (::setgroups(0, nullptr) != 0 || ::setresgid(nobodyUser, nobodyUser, nobodyUser) != 0 ||
      ::setresuid(nobodyUser, nobodyUser, nobodyUser) != 0) {
    ::_exit(210);
  }
}

}  // namespace wall::test
