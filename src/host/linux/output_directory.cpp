// The output directory of the Linux host. The directory is reached by the walk of
// race_free_walk.h (links of the effective user or root only) and then held open: every file is
// made with openat and renameat relative to its handle, a temporary name is made exclusively
// (O_EXCL | O_NOFOLLOW) after whatever had it is unlinked, and a subdirectory is opened with
// O_NOFOLLOW.
#include "host/output_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>

#include "host/linux/acting_as.h"
#include "host/linux/host_error.h"
#include "host/linux/race_free_walk.h"

namespace wall {
namespace {

// The host refused a step of `call` with `hostErrno` (the caller names the operation).
Failure failed(int hostErrno, HostCall call) {
  return failureOf(hostErrno, call, {});
}

Failure linkFound() {
  Failure error;
  error.refused = Failure::Refusal::Link;
  return error;
}

bool isLinkAt(int directory, const std::string& name) {
  struct stat info;
  return ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(info.st_mode);
}

// Writes all of `bytes` to `fd`; 0 or the host error (ENOSPC for a write that took nothing).
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// The link on the way to `path` that belongs to another user, if any: why the walk refused it
// (the walk itself decides, on its handles; this only names the link).
std::optional<std::string> othersLinkOnTheWay(const std::string& path) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string prefix = path.substr(0, end);
    struct stat info;
    if (::lstat(prefix.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        info.st_uid != ::geteuid() && info.st_uid != 0) {
      return prefix;
    }
    if (end == std::string::npos) return std::nullopt;
  }
}

// Who makes the files of an output directory: run as root, the user whose directory it is
// (`actAs`; 0: root), and the user database's answers, shared by the directory and everything
// made from it (the gallery's workers write into it at once).
struct Maker {
  std::shared_ptr<UserDatabase> users;
  uid_t actAs = 0;
};

// While one lives, the calling thread's file-system calls are the maker's (ActingAs); each
// thread that writes into the directory knows its own file user.
class ActingAsMaker {
 public:
  explicit ActingAsMaker(const Maker& maker) noexcept
      : thread_(*maker.users), acting_(thread_, maker.actAs) {}
  bool ok() const { return acting_.ok(); }

 private:
  FileUser thread_;
  ActingAs acting_;
};

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(int directory, std::string name, std::string temporaryName, int fd, Maker maker)
      : directory_(directory),
        name_(std::move(name)),
        temporaryName_(std::move(temporaryName)),
        fd_(fd),
        maker_(std::move(maker)) {}
  ~PosixOutputFile() override {
    if (fd_ < 0) return;
    ::close(fd_);
    ActingAsMaker acting(maker_);
    ::unlinkat(directory_, temporaryName_.c_str(), 0);
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  bool write(std::string_view bytes, Failure& error) override {
    if (int failure = writeAll(fd_, bytes); failure != 0) {
      error = failed(failure, HostCall::Write);
      return false;
    }
    return true;
  }

  bool commit(Failure& error) override {
    int fd = std::exchange(fd_, -1);
    ActingAsMaker acting(maker_);
    if (::close(fd) != 0 || !acting.ok() ||
        ::renameat(directory_, temporaryName_.c_str(), directory_, name_.c_str()) != 0) {
      int failure = errno;
      ::unlinkat(directory_, temporaryName_.c_str(), 0);
      error = failed(failure, HostCall::Write);
      return false;
    }
    return true;
  }

 private:
  int directory_;
  std::string name_;
  std::string temporaryName_;
  int fd_;
  Maker maker_;
};

class PosixOutputDirectory final : public OutputDirectory {
 public:
  // Run as root, what is made in a directory of another user's is made as that user (`actAs`).
  PosixOutputDirectory(int fd, Maker maker) : fd_(fd), maker_(std::move(maker)) {}
  ~PosixOutputDirectory() override { ::close(fd_); }
  PosixOutputDirectory(const PosixOutputDirectory&) = delete;
  PosixOutputDirectory& operator=(const PosixOutputDirectory&) = delete;

  std::unique_ptr<OutputDirectory> subdirectory(const std::string& name, Failure& error) override {
    ActingAsMaker acting(maker_);
    if (!acting.ok()) {
      error = failed(EACCES, HostCall::CreateEntry);
      return nullptr;
    }
    if (::mkdirat(fd_, name.c_str(), 0755) != 0 && errno != EEXIST) {
      error = failed(errno, HostCall::CreateEntry);
      return nullptr;
    }
    int fd = ::openat(fd_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      int failure = errno;
      error = isLinkAt(fd_, name) ? linkFound() : failed(failure, HostCall::OpenOnWay);
      return nullptr;
    }
    return std::make_unique<PosixOutputDirectory>(fd, maker_);
  }

  bool isLink(const std::string& name) override { return isLinkAt(fd_, name); }

  std::optional<std::string> readHead(const std::string& name, std::size_t size,
                                      Failure& error) override {
    ActingAsMaker acting(maker_);
    int fd = acting.ok() ? ::openat(fd_, name.c_str(),
                                    O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)
                         : (errno = EACCES, -1);
    if (fd < 0) {
      int failure = errno;
      if (failure == ELOOP || isLinkAt(fd_, name)) {
        error = linkFound();
      } else if (failure != ENOENT) {
        error = failed(failure, HostCall::OpenFile);
      }
      return std::nullopt;
    }
    std::string head(size, '\0');
    struct stat info;
    ssize_t got = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                      ? ::read(fd, head.data(), head.size())
                      : -1;
    ::close(fd);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return head;
  }

  bool forEachName(const std::function<void(const std::string&)>& take, Failure& error) override {
    return forEachEntry([&](const dirent& entry) { take(entry.d_name); }, error);
  }

  bool forEachNameAndLink(const std::function<void(const std::string&, bool link)>& take,
                          Failure& error) override {
    return forEachEntry(
        [&](const dirent& entry) {
          // The listing tells an entry's type where the file system keeps it; where it does
          // not, the entry itself is looked at.
          const bool link =
              entry.d_type == DT_LNK || (entry.d_type == DT_UNKNOWN && isLinkAt(fd_, entry.d_name));
          take(entry.d_name, link);
        },
        error);
  }

  bool remove(const std::string& name, Failure& error) override {
    ActingAsMaker acting(maker_);
    if (acting.ok() && (::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT)) return true;
    if (!acting.ok()) errno = EACCES;
    error = failed(errno, HostCall::CreateEntry);
    return false;
  }

  std::unique_ptr<OutputFile> create(const std::string& name, const std::string& temporaryName,
                                     Failure& error) override {
    ActingAsMaker acting(maker_);
    if (!acting.ok()) {
      error = failed(EACCES, HostCall::CreateEntry);
      return nullptr;
    }
    (void)::unlinkat(fd_, temporaryName.c_str(), 0);
    int fd = ::openat(fd_, temporaryName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = failed(errno, HostCall::CreateEntry);
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(fd_, name, temporaryName, fd, maker_);
  }

 private:
  // Each entry of the directory but "." and "..". The held handle is a path only: the listing
  // reads the directory through one of its own, closed however the listing ends (`take` may
  // throw: a link found where none may be).
  bool forEachEntry(const std::function<void(const dirent&)>& take, Failure& error) {
    int fd = -1;
    {
      ActingAsMaker acting(maker_);
      if (acting.ok()) fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> listing(fd < 0 ? nullptr : ::fdopendir(fd), ::closedir);
    if (!listing) {
      error = failed(errno, HostCall::OpenOnWay);
      if (fd >= 0) ::close(fd);
      return false;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") take(*entry);
    }
    return true;
  }

  int fd_;
  Maker maker_;
};

}  // namespace

std::unique_ptr<OutputDirectory> openOutputDirectory(const std::string& path, Failure& error) {
  int fd = -1;
  Maker maker{std::make_shared<UserDatabase>()};
  Walks walks(*maker.users);
  if (int failure = openWriteDirectory(walks, path, fd, &maker.actAs); failure != 0) {
    if (std::optional<std::string> link =
            failure == EACCES ? othersLinkOnTheWay(path) : std::nullopt) {
      error.refused = Failure::Refusal::OthersLink;
      error.link = *link;
      return nullptr;
    }
    error = failed(failure, HostCall::OpenOnWay);
    return nullptr;
  }
  return std::make_unique<PosixOutputDirectory>(fd, std::move(maker));
}

}  // namespace wall
