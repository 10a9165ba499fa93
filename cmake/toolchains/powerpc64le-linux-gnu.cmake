# Cross build for 64-bit little-endian POWER Linux with Debian's cross compilers (g++-powerpc64le-linux-gnu).
set(TOKENSTAMP_TRIPLET powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(TOKENSTAMP_QEMU qemu-ppc64le-static)
# The Debian architecture, which its package names.
set(TOKENSTAMP_DEB_ARCH ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
