// A directory that a program fills with files of its own, on Windows. Paths are joined to the
// directory's; a reparse point (a symbolic link or a junction) inside it is never followed or
// replaced. A link on the way to it is followed: on Windows making one needs a privilege that
// a board's other users do not hold by default, so none of them can lead a write elsewhere.
// Each file is written whole as its temporary name, flushed, and renamed over its name
// (MoveFileExW, replacing, written through), so a reader sees the old file or the new one.
#include "host/output_directory.h"

#include <windows.h>

#include <memory>
#include <utility>

#include "host/windows/host_error.h"
#include "host/windows/wide.h"

namespace wall {
namespace {

bool isReparsePoint(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The host refused a step of `call` with `code` (the caller names the operation).
Failure failed(DWORD code, HostCall call) {
  return failureOf(code, call, {});
}

Failure linkFound() {
  Failure error;
  error.refused = Failure::Refusal::Link;
  return error;
}

class WindowsOutputFile final : public OutputFile {
 public:
  WindowsOutputFile(HANDLE file, std::wstring temporary, std::wstring target)
      : file_(file), temporary_(std::move(temporary)), target_(std::move(target)) {}
  ~WindowsOutputFile() override {
    if (file_ == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(file_);
    ::DeleteFileW(temporary_.c_str());
  }
  WindowsOutputFile(const WindowsOutputFile&) = delete;
  WindowsOutputFile& operator=(const WindowsOutputFile&) = delete;

  bool write(std::string_view bytes, Failure& error) override {
    while (!bytes.empty()) {
      const DWORD want = static_cast<DWORD>(bytes.size() < (1u << 20) ? bytes.size() : (1u << 20));
      DWORD written = 0;
      if (!::WriteFile(file_, bytes.data(), want, &written, nullptr) || written == 0) {
        error = failed(written == 0 && ::GetLastError() == 0 ? ERROR_DISK_FULL : ::GetLastError(),
                       HostCall::Write);
        return false;
      }
      bytes.remove_prefix(written);
    }
    return true;
  }

  bool commit(Failure& error) override {
    const bool flushed = ::FlushFileBuffers(file_) != 0;
    const DWORD flushError = ::GetLastError();
    ::CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE));
    if (!flushed) {
      ::DeleteFileW(temporary_.c_str());
      error = failed(flushError, HostCall::Write);
      return false;
    }
    if (isReparsePoint(target_)) {
      ::DeleteFileW(temporary_.c_str());
      error = linkFound();
      return false;
    }
    if (!::MoveFileExW(temporary_.c_str(), target_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = failed(::GetLastError(), HostCall::Write);
      ::DeleteFileW(temporary_.c_str());
      return false;
    }
    return true;
  }

 private:
  HANDLE file_;
  std::wstring temporary_;
  std::wstring target_;
};

class WindowsOutputDirectory final : public OutputDirectory {
 public:
  explicit WindowsOutputDirectory(std::wstring path) : path_(std::move(path)) {
    if (!path_.empty() && path_.back() != L'\\' && path_.back() != L'/') path_ += L'\\';
  }

  std::unique_ptr<OutputDirectory> subdirectory(const std::string& name, Failure& error) override {
    const std::wstring path = path_ + wideOf(name);
    if (isReparsePoint(path)) {
      error = linkFound();
      return nullptr;
    }
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      error = failed(::GetLastError(), HostCall::CreateEntry);
      return nullptr;
    }
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      error = failed(attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_DIRECTORY,
                     HostCall::OpenOnWay);
      return nullptr;
    }
    return std::make_unique<WindowsOutputDirectory>(path);
  }

  bool isLink(const std::string& name) override { return isReparsePoint(path_ + wideOf(name)); }

  bool forEachName(const std::function<void(const std::string&)>& take, Failure& error) override {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((path_ + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      error = failed(::GetLastError(), HostCall::OpenOnWay);
      return false;
    }
    // Closed however the listing ends: `take` may throw (a link found where none may be).
    std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closer(search, ::FindClose);
    do {
      std::string name = utf8Of(found.cFileName);
      if (name != "." && name != "..") take(name);
    } while (::FindNextFileW(search, &found));
    return true;
  }

  bool remove(const std::string& name, Failure& error) override {
    if (::DeleteFileW((path_ + wideOf(name)).c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND) {
      return true;
    }
    error = failed(::GetLastError(), HostCall::CreateEntry);
    return false;
  }

  std::optional<std::string> readHead(const std::string& name, std::size_t size,
                                      Failure& error) override {
    const std::wstring path = path_ + wideOf(name);
    if (isReparsePoint(path)) {
      error = linkFound();
      return std::nullopt;
    }
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    std::string head(size, '\0');
    std::size_t got = 0;
    if (::GetFileType(file) == FILE_TYPE_DISK) {
      while (got < size) {
        DWORD read = 0;
        if (!::ReadFile(file, head.data() + got, static_cast<DWORD>(size - got), &read, nullptr) ||
            read == 0) {
          break;
        }
        got += read;
      }
    }
    ::CloseHandle(file);
    head.resize(got);
    return head;
  }

  std::unique_ptr<OutputFile> create(const std::string& name, const std::string& temporaryName,
                                     Failure& error) override {
    const std::wstring temporary = path_ + wideOf(temporaryName);
    ::DeleteFileW(temporary.c_str());
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = failed(::GetLastError(), HostCall::CreateEntry);
      return nullptr;
    }
    return std::make_unique<WindowsOutputFile>(file, temporary, path_ + wideOf(name));
  }

 private:
  std::wstring path_;
};

}  // namespace

std::unique_ptr<OutputDirectory> openOutputDirectory(const std::string& path, Failure& error) {
  const std::wstring wide = wideOf(path);
  // Every directory missing on the way is made, from the top down.
  for (std::size_t at = 0; at < wide.size(); ++at) {
    if ((wide[at] != L'\\' && wide[at] != L'/') || at == 0 || wide[at - 1] == L':') continue;
    ::CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
  }
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    error = failed(::GetLastError(), HostCall::CreateEntry);
    return nullptr;
  }
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = failed(attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_DIRECTORY,
                   HostCall::OpenOnWay);
    return nullptr;
  }
  return std::make_unique<WindowsOutputDirectory>(wide);
}

}  // namespace wall
