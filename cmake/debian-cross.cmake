# Cross-building the Linux programs for another processor with Debian's cross compilers, used by
# the toolchain files of each architecture (cmake/arm64.cmake, cmake/armhf.cmake), which set
# WALL_CROSS_TRIPLET, WALL_CROSS_PROCESSOR, WALL_CROSS_QEMU and WALL_DEBIAN_ARCHITECTURE first:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/arm64.cmake
# The compilers' own libraries are under /usr/TRIPLET; nothing of the build machine's is linked.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${WALL_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${WALL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${WALL_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${WALL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The package is made for the architecture the programs run on, not the build machine's.
set(WALL_DEBIAN_ARCHITECTURE ${WALL_DEBIAN_ARCHITECTURE} CACHE STRING "The .deb's architecture")

# The programs and the unit tests run on the build machine under qemu-user (Debian: qemu-user),
# with the architecture's own C and C++ libraries installed beside the build machine's
# (Debian's multiarch: libstdc++6:arm64 or libstdc++6:armhf). Not the cross compilers' copies
# under /usr/TRIPLET through qemu's -L: that turns "/" itself into /usr/TRIPLET, which the
# programs walk absolute paths from, and a forked child of such a program hangs or crashes.
find_program(WALL_QEMU ${WALL_CROSS_QEMU})
if(WALL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WALL_QEMU})
endif()
