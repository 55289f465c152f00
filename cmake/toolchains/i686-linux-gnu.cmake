# Cross build for 32-bit x86 Linux with Debian's cross compiler (package g++-i686-linux-gnu).
#
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
#
# The programs run as they are on an x86-64 Linux kernel; those linked dynamically (the program's
# test build, the test programs) need Debian's 32-bit C library (libc6:i386).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
