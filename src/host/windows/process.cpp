#include "host/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "host/windows/host_error.h"

namespace wall {
namespace {

// Standard output and error carry the same bytes as on a POSIX host: the C library's text mode
// would add a CR before every LF, and the fatal stop's line already ends in CR LF. Set before
// main, since both programs may write before anything else of the host is called.
const bool binaryStreams = [] {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace

std::string changeDirectory(const std::string& directory) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, directory.data(),
                                           static_cast<int>(directory.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, directory.data(), static_cast<int>(directory.size()),
                          wide.data(), length);
  }
  if (!wide.empty() && ::SetCurrentDirectoryW(wide.c_str())) return {};
  return win32Words(wide.empty() ? ERROR_PATH_NOT_FOUND : ::GetLastError());
}

bool isTerminal(StandardStream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                                           : STD_ERROR_HANDLE),
                          &mode) != 0;
}

}  // namespace wall
