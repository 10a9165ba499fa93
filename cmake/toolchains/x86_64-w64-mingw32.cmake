# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix). The posix
# threading model, since GoogleTest's threads need its C++ library; linked fully static, since
# -static-libstdc++ alone still leaves the thread library's DLL to be found beside the .exe. The
# programs built here run on this machine under wine, which ctest puts in front of every test.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOKENSTAMP_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TOKENSTAMP_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOKENSTAMP_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOKENSTAMP_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOKENSTAMP_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every hardening that mingw-w64 offers. The checked string and memory calls and the stack guard
# call into libssp, which a static link must name; the three image flags are binutils' defaults
# since 2.40, given anyway so that an older linker cannot drop them unseen. The PE header's link
# time is left out, so that two builds of one commit are the same file.
set(CMAKE_CXX_FLAGS_INIT "-fstack-protector-strong")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2 -DNDEBUG -D_FORTIFY_SOURCE=2")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat -Wl,--no-insert-timestamp")
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "-lssp")

# Debian's 64-bit wine starts with no preloader to hold the addresses it needs at fixed places
# before anything else is mapped, so now and then a randomised layout has put something where the
# system's shared data must go, and the start fails at once ("failed to map the shared user
# data"): about one start in four thousand, a test that fails in no time with nothing written, or
# a child the end-to-end rows cannot start. Started without randomised addresses (setarch -R, which
# its children keep), each process finds those addresses free.
find_program(TOKENSTAMP_WINE NAMES wine wine-stable)
if(TOKENSTAMP_WINE)
  find_program(TOKENSTAMP_SETARCH NAMES setarch REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOKENSTAMP_SETARCH} -R ${TOKENSTAMP_WINE})
endif()
