# Cross build for 64-bit Arm Linux with Debian's cross compilers (g++-aarch64-linux-gnu).
set(TOKENSTAMP_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TOKENSTAMP_QEMU qemu-aarch64-static)
# The Debian architecture, which its package names.
set(TOKENSTAMP_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
