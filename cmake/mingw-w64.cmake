# Cross-building the Windows programs on Linux with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The posix thread model gives std::thread and std::mutex; everything is linked statically, so
# wallspin.exe and wallmake.exe need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WALL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WALL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WALL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WALL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WALL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The programs and the unit tests run under Wine on the build machine.
find_program(WALL_WINE wine)
if(WALL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WALL_WINE})
endif()
