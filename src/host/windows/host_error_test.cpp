/*
 * Checks the mapping of Win32 codes to error numbers and the form of the system's messages. The
 * table pairs codes with calls and expects plain numbers, so a changed ErrorNumber value fails
 * here too. Codes whose number depends on the call appear with more than one.
 */
#include "host/windows/host_error.h"

#include <gtest/gtest.h>

namespace wall {
namespace {

TEST(WindowsErrors, MapOntoTheProgramsNumbers) {
  const struct {
    DWORD code;
    HostCall call;
    int number;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, HostCall::OpenFile, 2},
      {ERROR_FILE_NOT_FOUND, HostCall::OpenOnWay, 3},
      {ERROR_PATH_NOT_FOUND, HostCall::OpenFile, 3},
      {ERROR_INVALID_NAME, HostCall::CreateEntry, 3},
      {ERROR_DIRECTORY, HostCall::OpenFile, 3},
      {ERROR_TOO_MANY_OPEN_FILES, HostCall::OpenFile, 4},
      {ERROR_ACCESS_DENIED, HostCall::OpenFile, 5},
      {ERROR_SHARING_VIOLATION, HostCall::OpenFile, 5},
      {ERROR_LOCK_VIOLATION, HostCall::Write, 5},
      {ERROR_FILE_EXISTS, HostCall::CreateEntry, 5},
      {ERROR_DISK_FULL, HostCall::Write, 101},
      {ERROR_HANDLE_DISK_FULL, HostCall::Write, 101},
      {ERROR_DISK_FULL, HostCall::CreateEntry, 5},
      {ERROR_WRITE_PROTECT, HostCall::Write, 150},
      {ERROR_NOT_READY, HostCall::OpenFile, 152},
      {ERROR_READ_FAULT, HostCall::Read, 161},
      {ERROR_WRITE_FAULT, HostCall::Write, 160},
      {ERROR_IO_DEVICE, HostCall::Read, 161},
      {ERROR_IO_DEVICE, HostCall::Write, 160},
      {ERROR_INVALID_FUNCTION, HostCall::Read, 162},
  };
  for (const auto& c : cases) {
    // The message names the code but not the call, so for a code listed twice the expected number
    // tells which row failed.
    EXPECT_EQ(c.number, numberOf(dosErrorFromWin32(c.code, c.call))) << "Win32 error " << c.code;
  }
}

TEST(WindowsErrors, AreWordedByTheSystemOnOneLine) {
  // Only the form is checked, since the wording follows the system's language.
  const std::string words = win32Words(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(words.empty());
  EXPECT_EQ(std::string::npos, words.find_first_of("\r\n"));
  EXPECT_NE('.', words.back());
  // Even a code for which the system has no text must give words: win32Words then falls back to
  // "Windows error" and the decimal number, here 3735928559.
  EXPECT_FALSE(win32Words(0xDEADBEEF).empty());
}

}  // namespace
}  // namespace wall
