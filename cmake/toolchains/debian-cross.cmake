# What every cross build with Debian's cross compilers shares. A toolchain file of one target sets
# TOKENSTAMP_TRIPLET (the compilers' prefix, g++-TRIPLET's package), CMAKE_SYSTEM_PROCESSOR and
# TOKENSTAMP_QEMU (qemu-user-static's emulator of that processor), then includes this file. The
# target's libraries live under /usr/TRIPLET; binaries built here run on this machine through the
# emulator, which ctest puts in front of every test.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TOKENSTAMP_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TOKENSTAMP_TRIPLET}-g++)

set(TOKENSTAMP_TARGET_ROOT /usr/${TOKENSTAMP_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${TOKENSTAMP_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs link the target's shared C++ runtime, which the emulator finds under -L.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TOKENSTAMP_QEMU} -L ${TOKENSTAMP_TARGET_ROOT})
