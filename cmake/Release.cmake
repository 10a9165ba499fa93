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
# Each function and object in a section of its own, so that the link keeps only what is reached:
# the whole file is mapped at start, and every page of it counts against an address-space limit.
add_compile_options(-ffunction-sections -fdata-sections)
# No absolute path of the checkout or the build tree reaches the objects.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)

# tokenstamp_release_link(<target>): link <target> as the hardened static executable. A
# static-pie's relative relocations are packed into a bitmap, which the start-up code applies in a
# fraction of the instructions that one entry per address takes (where the linker can: Debian's
# arm64 linker of binutils 2.40 keeps one entry per address); a program at a fixed address has
# none to pack.
#
# With TOKENSTAMP_LINK_ORDER, lld lays out first the functions and objects that a typical run and a
# failing run touch (cmake/link-order.txt, made by tools/link-order), so that a run faults in and
# keeps resident far fewer pages of the file. The file names symbols only; one that is gone is
# skipped, so an order left stale costs speed, never correctness. lld spells the packed relocations
# its own way, and would only warn about the GNU linker's spelling.
set(TOKENSTAMP_LINK_ORDER_FILE ${CMAKE_CURRENT_LIST_DIR}/link-order.txt)
if(TOKENSTAMP_LINK_ORDER)
  find_program(TOKENSTAMP_LLD NAMES ld.lld REQUIRED)
  # A cross compiler looks for the linker among its own programs only: it is told where lld lives.
  file(REAL_PATH ${TOKENSTAMP_LLD} lld_file)
  get_filename_component(TOKENSTAMP_LLD_DIR ${lld_file} DIRECTORY)
endif()
function(tokenstamp_release_link target)
  target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now -Wl,-z,noexecstack
                      -Wl,--gc-sections -Wl,--build-id=sha1)
  if(NOT TOKENSTAMP_STATIC_PIE)
    target_link_options(${target} PRIVATE -static -no-pie)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-pie)
  if(TOKENSTAMP_LINK_ORDER)
    target_link_options(${target} PRIVATE -fuse-ld=lld -B${TOKENSTAMP_LLD_DIR}/
                        -Wl,--pack-dyn-relocs=relr
                        -Wl,--symbol-ordering-file=${TOKENSTAMP_LINK_ORDER_FILE}
                        -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TOKENSTAMP_LINK_ORDER_FILE})
  else()
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
