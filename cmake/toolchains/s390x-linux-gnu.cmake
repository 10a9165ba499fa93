# Cross build for IBM Z Linux (64-bit, big-endian) with Debian's cross compilers (g++-s390x-linux-gnu).
set(TOKENSTAMP_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TOKENSTAMP_QEMU qemu-s390x-static)
# The Debian architecture, which its package names.
set(TOKENSTAMP_DEB_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
