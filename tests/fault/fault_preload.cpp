// A preload library for the fault matrix: fails the n-th call of one kind (open, write, fsync,
// rename, close, read, truncate) that touches a file of the board, with a chosen error, through
// a libfiu fault point whose external callback counts the calls.
//
//   WALL_FAULT=CALL:N:ERROR   CALL one of the kinds above; ERROR EIO, ENOSPC, EMFILE, or SHORT
//                             (a write that takes only half of its bytes)
//   WALL_FAULT_REPORT=FILE    where "fired CALL N" is written when the fault happens
//
// Only descriptors above 2 that name a regular file or a directory count, and paths outside
// /dev, /proc and /sys: the terminal, the pipes to the test and the loader are left alone.
#include <dlfcn.h>
#include <fcntl.h>
#include <fiu-control.h>
#include <fiu.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Plan {
  char call[16] = "";
  long failAt = 0;
  long seen = 0;
  bool shortWrite = false;
  const char* report = nullptr;
};

Plan plan;

template <class Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int countCall(const char*, int*, void**, unsigned int*) {
  return ++plan.seen == plan.failAt;
}

void noteFired() {
  if (!plan.report) return;
  static auto realOpen = real<int (*)(const char*, int, ...)>("open");
  static auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
  static auto realClose = real<int (*)(int)>("close");
  int fd = realOpen(plan.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[64];
  int length = std::snprintf(line, sizeof line, "fired %s %ld\n", plan.call, plan.failAt);
  (void)realWrite(fd, line, static_cast<size_t>(length));
  realClose(fd);
}

bool boardDescriptor(int fd) {
  struct stat info;
  return fd > 2 && ::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
}

bool boardPath(const char* path) {
  return path && std::strncmp(path, "/dev/", 5) != 0 && std::strncmp(path, "/proc/", 6) != 0 &&
         std::strncmp(path, "/sys/", 5) != 0;
}

// True when this call is the one to fail; errno is then set.
bool failsNow(const char* point) {
  if (!fiu_fail(point)) return false;
  errno = static_cast<int>(reinterpret_cast<std::intptr_t>(fiu_failinfo()));
  noteFired();
  return true;
}

int errorNamed(const char* name) {
  if (std::strcmp(name, "EIO") == 0) return EIO;
  if (std::strcmp(name, "ENOSPC") == 0) return ENOSPC;
  if (std::strcmp(name, "EMFILE") == 0) return EMFILE;
  if (std::strcmp(name, "SHORT") == 0) return 0;
  return -1;
}

__attribute__((constructor)) void setUpFault() {
  fiu_init(0);
  const char* wanted = std::getenv("WALL_FAULT");
  if (!wanted) return;
  char error[16] = "";
  if (std::sscanf(wanted, "%15[a-z]:%ld:%15s", plan.call, &plan.failAt, error) != 3) std::abort();
  int number = errorNamed(error);
  if (number < 0) std::abort();
  plan.shortWrite = number == 0;
  plan.report = std::getenv("WALL_FAULT_REPORT");
  char point[32];
  std::snprintf(point, sizeof point, "wall/io/%s", plan.call);
  if (fiu_enable_external(point, 1, reinterpret_cast<void*>(static_cast<std::intptr_t>(number)), 0,
                          countCall) != 0) {
    std::abort();
  }
}

mode_t modeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (boardPath(path) && failsNow("wall/io/open")) return -1;
  static auto next = real<int (*)(const char*, int, ...)>("open");
  return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (boardPath(path) && failsNow("wall/io/open")) return -1;
  static auto next = real<int (*)(const char*, int, ...)>("open64");
  return next(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (boardPath(path) && failsNow("wall/io/open")) return -1;
  static auto next = real<int (*)(int, const char*, int, ...)>("openat");
  return next(directory, path, flags, mode);
}

int mkostemp(char* pattern, int flags) {
  if (failsNow("wall/io/open")) return -1;
  static auto next = real<int (*)(char*, int)>("mkostemp");
  return next(pattern, flags);
}

int mkstemp(char* pattern) {
  if (failsNow("wall/io/open")) return -1;
  static auto next = real<int (*)(char*)>("mkstemp");
  return next(pattern);
}

ssize_t write(int fd, const void* data, size_t count) {
  static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  if (boardDescriptor(fd) && failsNow("wall/io/write")) {
    if (plan.shortWrite) return next(fd, data, count > 1 ? count / 2 : count);
    return -1;
  }
  return next(fd, data, count);
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (boardDescriptor(fd) && failsNow("wall/io/write")) {
    if (plan.shortWrite) return next(fd, data, count > 1 ? count / 2 : count, offset);
    return -1;
  }
  return next(fd, data, count, offset);
}

ssize_t read(int fd, void* data, size_t count) {
  static auto next = real<ssize_t (*)(int, void*, size_t)>("read");
  if (boardDescriptor(fd) && failsNow("wall/io/read")) return -1;
  return next(fd, data, count);
}

ssize_t pread(int fd, void* data, size_t count, off_t offset) {
  static auto next = real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (boardDescriptor(fd) && failsNow("wall/io/read")) return -1;
  return next(fd, data, count, offset);
}

int fsync(int fd) {
  static auto next = real<int (*)(int)>("fsync");
  if (boardDescriptor(fd) && failsNow("wall/io/fsync")) return -1;
  return next(fd);
}

int fdatasync(int fd) {
  static auto next = real<int (*)(int)>("fdatasync");
  if (boardDescriptor(fd) && failsNow("wall/io/fsync")) return -1;
  return next(fd);
}

int ftruncate(int fd, off_t length) {
  static auto next = real<int (*)(int, off_t)>("ftruncate");
  if (boardDescriptor(fd) && failsNow("wall/io/truncate")) return -1;
  return next(fd, length);
}

int rename(const char* from, const char* to) {
  static auto next = real<int (*)(const char*, const char*)>("rename");
  if (failsNow("wall/io/rename")) return -1;
  return next(from, to);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  static auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
  if (failsNow("wall/io/rename")) return -1;
  return next(fromDirectory, from, toDirectory, to);
}

// A close that fails has still closed the descriptor, as on Linux.
int close(int fd) {
  static auto next = real<int (*)(int)>("close");
  const bool counted = boardDescriptor(fd);
  int result = next(fd);
  if (counted && result == 0 && failsNow("wall/io/close")) return -1;
  return result;
}

}  // extern "C"
