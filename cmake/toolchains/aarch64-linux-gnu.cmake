# Cross build for 64-bit Arm Linux with Debian's cross compilers (g++-aarch64-linux-gnu), whose
# target libraries live under /usr/aarch64-linux-gnu. Binaries built here run on this machine
# through qemu's user-mode emulator (qemu-user-static), which ctest puts in front of every test.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(TOKENSTAMP_TARGET_ROOT /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${TOKENSTAMP_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs link the target's shared C++ runtime, which the emulator finds under -L.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${TOKENSTAMP_TARGET_ROOT})
