# 64-bit ARM Linux (Debian: g++-aarch64-linux-gnu), for example a Raspberry Pi 3, 4 or 5:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/arm64.cmake
set(WALL_CROSS_TRIPLET aarch64-linux-gnu)
set(WALL_CROSS_PROCESSOR aarch64)
set(WALL_CROSS_QEMU qemu-aarch64)
set(WALL_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
