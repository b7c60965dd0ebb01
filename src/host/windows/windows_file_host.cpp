// The files of a Windows host. How a file open for writing keeps what was there:
//
// - Paths are the host's own: a stored "C:\BBS\ART\X.ANS" keeps its drive (unless --drive maps
//   the letter to a directory), "/" and "\" both separate, and the file system already ignores
//   case, so there is no case rule to apply. The bytes of a stored path are code page 437, as
//   DOS wrote them; the host path is their UTF-8, and every call takes it as UTF-16.
// - A created file (an installed screen, "Wallspin.cfg") is written to a new file ".wall-XXXXXX"
//   beside the target, held open without sharing while written. At `finish` it is flushed
//   (FlushFileBuffers) and put in place: over an existing target with ReplaceFileW, which keeps
//   the target's security descriptor and attributes, otherwise with MoveFileExW
//   (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). Readers see the old file whole until
//   then; a stop before drops the new file. A target that another process holds open without
//   sharing is tried again for about a second, then reported (error 5).
// - A killed run leaves its ".wall-XXXXXX" file; the next write in that directory removes each
//   such file that nobody holds open (an exclusive open with delete-on-close succeeds only then).
// - An appended file (the screen-set list) is never written in place: at the commit, under an
//   exclusive LockFileEx lock of ".wall-lock" beside the list (a file that stays, so the lock
//   never moves), the list is read as it is now, another session's commit included; its content
//   up to its end and then the new bytes go to a new file, which replaces the list as a created
//   file does.
#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

#include "core/dos_error.h"
#include "core/text.h"
#include "host/break_key.h"
#include "host/file_host.h"
#include "host/paths.h"
#include "host/windows/host_error.h"
#include "host/windows/wide.h"

namespace wall {
namespace {

constexpr DWORD copyBlockSize = 64 * 1024;
constexpr int heldRetries = 20;  // 20 x 50 ms: a virus scanner or a backup lets go by then
constexpr DWORD heldRetryMs = 50;

// The directory part of `path`, as a prefix a name can be joined to: "C:\BBS\" for
// "C:\BBS\X.ANS", "C:" for "C:X.ANS", "" for a bare name.
std::string directoryPrefixOf(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !isPathSeparator(path[end - 1]) && !(end == 2 && path[1] == ':')) --end;
  return path.substr(0, end);
}

Failure stopped(std::string operation) {
  Failure failure;
  failure.stopRequested = true;
  failure.operation = std::move(operation);
  failure.reason = "stopped";
  return failure;
}

// Opens `path`, trying again briefly while another process holds it without sharing.
HANDLE openHeld(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                DWORD& error) {
  for (int attempt = 0;; ++attempt) {
    HANDLE file = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    error = ::GetLastError();
    if (!heldByAnotherProcess(error) || attempt >= heldRetries) return INVALID_HANDLE_VALUE;
    ::Sleep(heldRetryMs);
  }
}

bool isDiskFile(HANDLE file) {
  return ::GetFileType(file) == FILE_TYPE_DISK;
}

FileIdentity identityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return {};
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Writes all of `bytes`; 0 or the Win32 error (ERROR_DISK_FULL when the file took fewer bytes).
DWORD writeAll(HANDLE file, std::string_view bytes, bool honourStop, bool& wasStopped) {
  wasStopped = false;
  while (!bytes.empty()) {
    if (honourStop && breakKeyPressed()) {
      wasStopped = true;
      return ERROR_OPERATION_ABORTED;
    }
    const DWORD want =
        static_cast<DWORD>(bytes.size() < copyBlockSize ? bytes.size() : copyBlockSize);
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), want, &written, nullptr)) return ::GetLastError();
    if (written == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(written);
  }
  return 0;
}

// Reads `file` from its start up to its end by `end`: all its bytes before the first `end.mark`
// among its last `end.searchLength` bytes. 0 or the Win32 error.
DWORD readUpToEnd(HANDLE file, ListEnd end, std::string& content) {
  content.clear();
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return ::GetLastError();
  std::string block(copyBlockSize, '\0');
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, block.data(), copyBlockSize, &got, nullptr)) return ::GetLastError();
    if (got == 0) break;
    content.append(block.data(), got);
  }
  const std::size_t tailStart =
      content.size() > end.searchLength ? content.size() - end.searchLength : 0;
  const std::size_t mark = content.find(end.mark, tailStart);
  if (mark != std::string::npos) content.resize(mark);
  return 0;
}

// The names of the host's new files beside their targets: ".wall-" and six letters or digits,
// drawn from one generator seeded once for the host, under a lock.
class NewVersionNames {
 public:
  NewVersionNames() : generator_(std::random_device{}() ^ ::GetCurrentProcessId()) {}

  // A name for a new file in the directory `directoryPrefix` (its path up to its last separator).
  std::string next(const std::string& directoryPrefix) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".wall-";
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < 6; ++i) name.push_back(letters[generator_() % (sizeof letters - 1)]);
    return directoryPrefix + name;
  }

 private:
  std::mutex mutex_;
  std::mt19937 generator_;
};

bool isLeftoverName(const wchar_t* name) {
  if (std::wcsncmp(name, L".wall-", 6) != 0 || std::wcslen(name) != 12) return false;
  for (int i = 6; i < 12; ++i) {
    const wchar_t c = name[i];
    if (!((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'))) return false;
  }
  return true;
}

// Removes the ".wall-" files of runs that are gone: only a file nobody holds open can be
// opened exclusively, and delete-on-close then removes it.
void removeDeadLeftovers(const std::string& directoryPrefix) {
  const std::wstring prefix = wideOf(directoryPrefix);
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((prefix + L".wall-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !isLeftoverName(found.cFileName)) {
      continue;
    }
    HANDLE dead = ::CreateFileW((prefix + found.cFileName).c_str(), DELETE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (dead != INVALID_HANDLE_VALUE) ::CloseHandle(dead);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// A new version of a file being written beside it.
struct NewFile {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring path;
};

DWORD startNewVersion(NewVersionNames& names, const std::string& targetPath, NewFile& version) {
  const std::string prefix = directoryPrefixOf(targetPath);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring path = wideOf(names.next(prefix));
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      version.file = file;
      version.path = std::move(path);
      return 0;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
  }
  return ERROR_FILE_EXISTS;
}

void dropNewVersion(NewFile& version) noexcept {
  if (version.file == INVALID_HANDLE_VALUE) return;
  ::CloseHandle(version.file);
  version.file = INVALID_HANDLE_VALUE;
  ::DeleteFileW(version.path.c_str());
}

std::wstring fullPathOf(const std::wstring& path) {
  const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  return full;
}

// Flushes the new version and puts it in place over `target`: 0 or the Win32 error, with
// `naming` true when the error came from putting it in place. Nothing of the new version is
// left on failure.
DWORD commitNewVersion(NewFile& version, const std::wstring& target, bool& naming) {
  naming = false;
  if (!::FlushFileBuffers(version.file)) {
    const DWORD error = ::GetLastError();
    dropNewVersion(version);
    return error;
  }
  ::CloseHandle(version.file);
  version.file = INVALID_HANDLE_VALUE;
  naming = true;
  DWORD error = 0;
  // ReplaceFileW wants a directory in each path (Wine's fails on a bare name): both go whole.
  const std::wstring replaced = fullPathOf(target);
  const std::wstring replacement = fullPathOf(version.path);
  for (int attempt = 0;; ++attempt) {
    const bool exists = ::GetFileAttributesW(replaced.c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool done =
        exists ? ::ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                nullptr, nullptr) != 0
               : ::MoveFileExW(replacement.c_str(), replaced.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (done) return 0;
    error = ::GetLastError();
    // ReplaceFileW says 1175 or 1176 when the target or the new file could not be renamed,
    // which is how a target held open without sharing shows there.
    const bool held = heldByAnotherProcess(error) || error == ERROR_ACCESS_DENIED ||
                      error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
                      error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
    if (!held || attempt >= heldRetries) break;
    ::Sleep(heldRetryMs);
  }
  ::DeleteFileW(version.path.c_str());
  if (error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
    error = ERROR_SHARING_VIOLATION;
  }
  return error;
}

class WindowsFileToRead final : public FileToRead {
 public:
  explicit WindowsFileToRead(HANDLE file) : file_(file) {}
  ~WindowsFileToRead() override { ::CloseHandle(file_); }
  WindowsFileToRead(const WindowsFileToRead&) = delete;
  WindowsFileToRead& operator=(const WindowsFileToRead&) = delete;

  std::ptrdiff_t read(char* data, std::size_t size, Failure& failure) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(size < copyBlockSize ? size : copyBlockSize);
    if (!::ReadFile(file_, data, want, &got, nullptr)) {
      failure = failureOf(::GetLastError(), HostCall::Read, "read");
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  }

  FileIdentity identity() const override { return identityOf(file_); }

 private:
  HANDLE file_;
};

// A target that is no disk file (a device such as NUL or a printer port) is written in place.
class DirectFileToWrite final : public FileToWrite {
 public:
  explicit DirectFileToWrite(HANDLE file) : file_(file) {}
  ~DirectFileToWrite() override {
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
  }
  DirectFileToWrite(const DirectFileToWrite&) = delete;
  DirectFileToWrite& operator=(const DirectFileToWrite&) = delete;

  std::size_t write(std::string_view bytes, bool honourStop, Failure& failure) override {
    bool wasStopped = false;
    if (DWORD error = writeAll(file_, bytes, honourStop, wasStopped); error != 0) {
      failure = wasStopped ? stopped("write") : failureOf(error, HostCall::Write, "write");
      return 0;
    }
    return bytes.size();
  }

  bool replaces() const override { return false; }

  Failure finish(bool, CommitBatch*) override {
    HANDLE file = std::exchange(file_, INVALID_HANDLE_VALUE);
    if (!::CloseHandle(file)) return failureOf(::GetLastError(), HostCall::Write, "write");
    return {};
  }

 private:
  HANDLE file_;
};

// A new version of a disk file, put in place over it at `finish`. A batch (commit_batch.h) is
// not needed on this host: every file is put in place at its own finish, flushed on its own, so
// a batch's flush of the whole file system (Flush::WholeFileSystem, --sync-file-system) is the
// flush of each file here: Windows flushes a volume only for a process that may write the
// volume itself.
class NewVersionToWrite final : public FileToWrite {
 public:
  NewVersionToWrite(std::wstring target, NewFile version)
      : target_(std::move(target)), version_(std::move(version)) {}
  ~NewVersionToWrite() override { dropNewVersion(version_); }
  NewVersionToWrite(const NewVersionToWrite&) = delete;
  NewVersionToWrite& operator=(const NewVersionToWrite&) = delete;

  std::size_t write(std::string_view bytes, bool honourStop, Failure& failure) override {
    bool wasStopped = false;
    if (DWORD error = writeAll(version_.file, bytes, honourStop, wasStopped); error != 0) {
      failure = wasStopped ? stopped("write") : failureOf(error, HostCall::Write, "write");
      return 0;
    }
    return bytes.size();
  }

  bool replaces() const override { return true; }

  // A batch gains nothing here: the file is put in place at once, in the order of the closes.
  Failure finish(bool, CommitBatch*) override {
    bool naming = false;
    if (DWORD error = commitNewVersion(version_, target_, naming); error != 0) {
      return failureOf(error, naming ? HostCall::CreateEntry : HostCall::Write,
                       naming ? "put in place" : "write");
    }
    return {};
  }

 private:
  std::wstring target_;
  NewFile version_;
};

// Holds the exclusive lock of ".wall-lock" in a directory while it lives.
class DirectoryLock {
 public:
  // `waiting` (if any) is called once when another session holds the lock, before the wait.
  DirectoryLock(const std::string& directoryPrefix, const std::function<void()>& waiting) {
    const std::wstring path = wideOf(directoryPrefix + ".wall-lock");
    file_ = openHeld(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, error_);
    if (file_ == INVALID_HANDLE_VALUE) return;
    OVERLAPPED first{};
    if (::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &first)) {
      error_ = 0;
      return;
    }
    if (waiting) {
      try {
        waiting();
      } catch (...) {
        ::CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        throw;
      }
    }
    // The wait yields to a stop request as every other moment of the program does: the lock
    // is asked for again every few milliseconds rather than waited for in one call.
    for (;;) {
      OVERLAPPED again{};
      if (::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                       MAXDWORD, &again)) {
        error_ = 0;
        return;
      }
      const DWORD error = ::GetLastError();
      const bool held = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
      if (!held || breakKeyPressed()) {
        error_ = held ? 0 : error;
        stopped_ = held;
        ::CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        return;
      }
      ::Sleep(20);
    }
  }
  ~DirectoryLock() {
    if (file_ == INVALID_HANDLE_VALUE) return;
    OVERLAPPED whole{};
    ::UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(file_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  DWORD error() const { return error_; }
  /// True when a stop request ended the wait.
  bool stopped() const { return stopped_; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
  bool stopped_ = false;
};

// Whether a new file can be made beside `path`: 0 or the Win32 error.
DWORD newFileBesideError(NewVersionNames& names, const std::string& path) {
  NewFile probe;
  if (DWORD error = startNewVersion(names, path, probe); error != 0) return error;
  dropNewVersion(probe);
  return 0;
}

// `path` as UTF-16, its last component spelt as the existing file of that name spells it: a
// replaced "logon.ans" keeps its name when the board asks for "LOGON.ans", as on a POSIX host.
std::wstring existingSpelling(const std::string& path) {
  std::wstring wide = wideOf(path);
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return wide;
  ::FindClose(search);
  const std::size_t name = wideOf(directoryPrefixOf(path)).size();
  // A pattern character in the name could match another file: keep the name as asked then.
  if (wide.find_first_of(L"*?", name) != std::wstring::npos ||
      ::CompareStringOrdinal(wide.c_str() + name, -1, found.cFileName, -1, TRUE) != CSTR_EQUAL) {
    return wide;
  }
  return wide.substr(0, name) + found.cFileName;
}

class WindowsFileHost final : public FileHost {
 public:
  std::string resolve(std::string_view stored, const DriveMap& drives) override {
    return resolveHostPath(stored, drives);
  }

  std::unique_ptr<FileToRead> openToRead(const std::string& path, Failure& failure) override {
    // The system would see the name only up to the NUL: it names no file.
    if (!spelledWhole(path)) {
      failure = failureOf(ERROR_FILE_NOT_FOUND, HostCall::OpenFile, "open");
      failure.reason = std::string(notSpelledWhole);
      return nullptr;
    }
    DWORD error = 0;
    HANDLE file =
        openHeld(wideOf(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, error);
    if (file == INVALID_HANDLE_VALUE) {
      failure = failureOf(error, HostCall::OpenFile, "open");
      return nullptr;
    }
    // Only a disk file is read: a device or a pipe could block or never end.
    if (!isDiskFile(file)) {
      ::CloseHandle(file);
      failure = notRegularFile("open");
      return nullptr;
    }
    return std::make_unique<WindowsFileToRead>(file);
  }

  bool isLink(const std::string& path) override {
    DWORD attributes = ::GetFileAttributesW(wideOf(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  std::unique_ptr<FileToWrite> create(const std::string& path, Failure& failure) override {
    const std::wstring target = existingSpelling(path);
    // A file that may not be written is not replaced either: check without changing it. The
    // read-only attribute is read first, as Windows itself refuses such a file to a writer (and
    // Wine run as root would not).
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      failure = failureOf(ERROR_ACCESS_DENIED, HostCall::OpenFile, "replace");
      return nullptr;
    }
    DWORD error = 0;
    HANDLE probe =
        openHeld(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, error);
    if (probe != INVALID_HANDLE_VALUE) {
      if (!isDiskFile(probe)) return std::make_unique<DirectFileToWrite>(probe);
      ::CloseHandle(probe);
    } else if (error != ERROR_FILE_NOT_FOUND) {
      const bool directory =
          attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      failure =
          failureOf(error, error == ERROR_PATH_NOT_FOUND ? HostCall::OpenOnWay : HostCall::OpenFile,
                    directory || error == ERROR_PATH_NOT_FOUND ? "create" : "replace");
      return nullptr;
    }
    removeDeadLeftovers(directoryPrefixOf(path));
    NewFile version;
    if (DWORD failed = startNewVersion(names_, path, version); failed != 0) {
      failure = failureOf(failed, HostCall::CreateEntry, "create");
      return nullptr;
    }
    return std::make_unique<NewVersionToWrite>(target, std::move(version));
  }

  Failure checkAppend(const std::string& path, bool existing, ListEnd end) override {
    if (existing) {
      const DWORD attributes = ::GetFileAttributesW(wideOf(path).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return failureOf(ERROR_ACCESS_DENIED, HostCall::OpenFile, "open");
      }
      DWORD error = 0;
      HANDLE file = openHeld(wideOf(path), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, error);
      if (file == INVALID_HANDLE_VALUE) return failureOf(error, HostCall::OpenFile, "open");
      if (!isDiskFile(file)) {
        ::CloseHandle(file);
        return notRegularFile("add to");
      }
      std::string content;
      error = readUpToEnd(file, end, content);
      ::CloseHandle(file);
      if (error != 0) return failureOf(error, HostCall::Read, "read");
    }
    // The commit writes a new list beside this one, so the directory must take new files.
    if (DWORD error = newFileBesideError(names_, path); error != 0) {
      Failure failure = failureOf(error, existing ? HostCall::OpenFile : HostCall::CreateEntry,
                                  existing ? "add to" : "create");
      if (existing) failure.reason += " (the directory takes no new file)";
      return failure;
    }
    return {};
  }

  Failure commitAppend(const std::string& path, std::string_view bytes, ListEnd end,
                       const std::function<void()>& waiting) override {
    return commitLocked(path, end, waiting,
                        [bytes](std::string_view content, bool, std::string& next) {
                          next.reserve(content.size() + bytes.size());
                          next.append(content);
                          next.append(bytes);
                          return Failure{};
                        });
  }

  Failure commitRewrite(const std::string& path, ListEnd end, const ListRewrite& rewrite,
                        const std::function<void()>& waiting) override {
    return commitLocked(path, end, waiting, rewrite);
  }

 private:
  // Under the list's lock, the new version that `rewrite` makes of the list's content as it is
  // now is put in place; a failure of `rewrite` leaves the list as it was.
  Failure commitLocked(const std::string& path, ListEnd end, const std::function<void()>& waiting,
                       const ListRewrite& rewrite) {
    const std::string prefix = directoryPrefixOf(path);
    DirectoryLock lock(prefix, waiting);
    if (lock.stopped()) return stopped("put in place");
    if (lock.error() != 0) return failureOf(lock.error(), HostCall::CreateEntry, "put in place");
    removeDeadLeftovers(prefix);

    // The list as it is now: another session may have committed since the open.
    const std::wstring target = existingSpelling(path);
    std::string content;
    DWORD error = 0;
    HANDLE current =
        openHeld(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, error);
    if (current == INVALID_HANDLE_VALUE && error != ERROR_FILE_NOT_FOUND) {
      return failureOf(error, HostCall::OpenFile, "write");
    }
    const bool exists = current != INVALID_HANDLE_VALUE;
    if (exists) {
      error = isDiskFile(current) ? readUpToEnd(current, end, content) : ERROR_ACCESS_DENIED;
      ::CloseHandle(current);
      if (error != 0) return failureOf(error, HostCall::Read, "write");
    }
    std::string next;
    if (Failure refused = rewrite(content, exists, next)) return refused;

    NewFile version;
    if (DWORD failed = startNewVersion(names_, path, version); failed != 0) {
      return failureOf(failed, HostCall::Write, "write");
    }
    bool wasStopped = false;
    error = writeAll(version.file, next, false, wasStopped);
    if (error != 0) {
      dropNewVersion(version);
      return failureOf(error, HostCall::Write, "write");
    }
    bool naming = false;
    if (DWORD failed = commitNewVersion(version, target, naming); failed != 0) {
      return failureOf(failed, naming ? HostCall::CreateEntry : HostCall::Write,
                       naming ? "put in place" : "write");
    }
    return {};
  }

 private:
  NewVersionNames names_;
};

}  // namespace

std::unique_ptr<FileHost> hostsOwnFiles() {
  return std::make_unique<WindowsFileHost>();
}

}  // namespace wall
