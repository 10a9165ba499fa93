# Cross build for 64-bit RISC-V Linux with Debian's cross compilers (g++-riscv64-linux-gnu).
set(TOKENSTAMP_TRIPLET riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(TOKENSTAMP_QEMU qemu-riscv64-static)
# The Debian architecture, which its package names.
set(TOKENSTAMP_DEB_ARCH riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
