# The release binary: one static executable with the usual hardening, built the same to the byte
# wherever the checkout lives.
#
# Static, because a pipeline step starts it thousands of times a day (no dynamic loader to run) and
# because it must run in images that carry no C library at all. Position-independent where the C
# library can start such a program, so the kernel maps it at a random address like any other
# program; the C library relocates itself at start-up, which is the whole cost of that choice.
if(NOT TOKENSTAMP_STATIC)
  return()
endif()

# Debian's C library ships the start file of a static position-independent program (rcrt1.o) for
# x86-64 and arm64 only. Elsewhere the binary is static at a fixed address: its stack, heap and
# mappings are still placed at random, and every other protection below stays.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|aarch64|arm64)$")
  set(TOKENSTAMP_STATIC_PIE ON)
else()
  set(TOKENSTAMP_STATIC_PIE OFF)
endif()

# Every library that goes into the binary is compiled the same way, so these apply to the whole
# tree; the tests built beside it link normally, but for the position.
if(TOKENSTAMP_STATIC_PIE)
  add_compile_options(-fPIE)
else()
  # The tests built beside it take the same objects, so they are linked at a fixed address too.
  add_compile_options(-fno-PIE)
  add_link_options(-no-pie)
endif()
add_compile_options(-fstack-protector-strong -fstack-clash-protection)
# Checked string and memory calls need the optimiser's object sizes.
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=3>)
# Indirect-branch tracking and shadow-stack markers exist on x86-64 only.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  add_compile_options(-fcf-protection)
endif()
# No absolute path of the checkout or the build tree reaches the objects.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)

# tokenstamp_release_link(<target>): link <target> as the hardened static executable. A
# static-pie's relative relocations are packed into a bitmap, which the start-up code applies in a
# fraction of the instructions that one entry per address takes (where the linker can: Debian's
# arm64 linker of binutils 2.40 keeps one entry per address); a program at a fixed address has
# none to pack.
function(tokenstamp_release_link target)
  if(TOKENSTAMP_STATIC_PIE)
    target_link_options(${target} PRIVATE -static-pie -Wl,-z,pack-relative-relocs)
  else()
    target_link_options(${target} PRIVATE -static -no-pie)
  endif()
  target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now -Wl,-z,noexecstack
                      -Wl,--build-id=sha1)
endfunction()
