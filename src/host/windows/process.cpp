#include "host/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal_stop.h"
#include "host/windows/host_error.h"
#include "host/windows/program_name.h"
#include "host/windows/wide.h"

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

Failure changeDirectory(BoardWay&, const std::string& directory) {
  const std::wstring wide = wideOf(directory);
  if (!wide.empty() && ::SetCurrentDirectoryW(wide.c_str())) return {};
  return failureOf(wide.empty() ? ERROR_PATH_NOT_FOUND : ::GetLastError(), HostCall::OpenOnWay,
                   "work in directory");
}

bool isTerminal(StandardStream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                                          : STD_ERROR_HANDLE),
                          &mode) != 0;
}

std::string_view hostProgramName() {
  // The name of the .exe the program was started from, without its folder and ".exe".
  static const std::string name = [] {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring_view whole(path, length > 0 && length < MAX_PATH ? length : 0);
    whole = whole.substr(whole.find_last_of(L"\\/") + 1);
    if (whole.size() > 4 && _wcsicmp(whole.data() + whole.size() - 4, L".exe") == 0) {
      whole.remove_suffix(4);
    }
    std::string utf8 = utf8Of(whole);
    return utf8.empty() ? std::string("wall") : utf8;
  }();
  return name;
}

int runProgram(const std::function<int()>& body) {
  return runProgram(hostProgramName(), body);
}

unsigned usableProcessors() {
  SYSTEM_INFO system;
  ::GetSystemInfo(&system);
  return std::max<unsigned>(1, system.dwNumberOfProcessors);
}

// A Windows process's handles are one table, whichever thread opens them.
void useOwnDescriptorTable() {}

// The gallery is not built for Windows (no libansilove there), so nothing is run in place of
// this program.
std::string ownProgramDirectory() {
  return {};
}

bool isRunnable(const std::string&) {
  return false;
}

Failure runInstead(const std::string&, const std::vector<std::string>&) {
  Failure failure;
  failure.number = ErrorNumber::GeneralFailure;
  failure.operation = "run";
  failure.reason = "not supported on this host";
  return failure;
}

}  // namespace wall
