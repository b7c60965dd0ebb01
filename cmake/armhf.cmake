# 32-bit ARM Linux with hardware floating point (Debian: g++-arm-linux-gnueabihf), for example
# Raspberry Pi OS's 32-bit release:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake
set(WALL_CROSS_TRIPLET arm-linux-gnueabihf)
set(WALL_CROSS_PROCESSOR arm)
set(WALL_CROSS_QEMU qemu-arm)
set(WALL_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
