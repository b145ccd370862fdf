# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the tests run
# under qemu-aarch64 (package qemu-user) with the cross toolchain's runtime as its root.
# Only the shifter and its tests build this way (configure with -DLUME_SHIFTER_ONLY=ON).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(LUME_TARGET_ROOT "/usr/aarch64-linux-gnu")
set(CMAKE_FIND_ROOT_PATH "${LUME_TARGET_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(LUME_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${LUME_QEMU_AARCH64};-L;${LUME_TARGET_ROOT}")
