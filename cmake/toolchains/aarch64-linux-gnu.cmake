# Cross build for 64-bit ARM Linux with Debian's cross compiler (package g++-aarch64-linux-gnu); its
# programs run under qemu-user (package qemu-user-static), which CMake uses as the emulator for test
# discovery and ctest.
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
#
# Programs linked dynamically find the target's loader and C library where Debian's cross packages
# install them, /usr/aarch64-linux-gnu, which the emulator is told to take as the root for them.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)

find_program(INTERRUPT_DEMO_QEMU_AARCH64 qemu-aarch64-static)
if(INTERRUPT_DEMO_QEMU_AARCH64 AND NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${INTERRUPT_DEMO_QEMU_AARCH64} -L /usr/${triple})
endif()
