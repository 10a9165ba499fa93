# Cross build for 32-bit Arm Linux (ARMv7, hard float) with Debian's cross compilers (g++-arm-linux-gnueabihf).
set(TOKENSTAMP_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TOKENSTAMP_QEMU qemu-arm-static)
# The Debian architecture, which its package names.
set(TOKENSTAMP_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
