# Run by CPack between staging the installed files and building the Debian package: adds what a
# Debian package carries beyond the install rules (copyright, changelog, the checker's overrides),
# moves the zsh completion to Debian's directory for packages and compresses the man page, as
# Debian keeps manual pages. Every file gets a fixed content, so two builds of one commit give the
# same package.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
set(source "${CPACK_TOKENSTAMP_SOURCE_DIR}")
set(doc "${stage}/usr/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}")
  endif()
endfunction()

# A file whose mode comes from the install rules, not from the umask of the machine.
function(put from to)
  file(COPY_FILE "${from}" "${to}")
  file(CHMOD "${to}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# Compressed without a name or time in the header, at the highest level (as Debian's tools do).
function(gzip_in_place file)
  run(gzip -9nf "${file}")
  file(CHMOD "${file}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# Debian's zsh looks for the completions of packages in vendor-completions; site-functions is the
# local administrator's, under /usr/local. The install rules put nothing else there, and a package
# leaves no empty directory behind.
set(zsh "${stage}/usr/share/zsh")
file(MAKE_DIRECTORY "${zsh}/vendor-completions")
file(RENAME "${zsh}/site-functions/_tokenstamp" "${zsh}/vendor-completions/_tokenstamp")
file(REMOVE_RECURSE "${zsh}/site-functions")

put("${source}/packaging/debian/copyright" "${doc}/copyright")
# The static binary carries the C library and the C++ runtime: its copyright file names them, their
# versions, licences and sources, in the words of the tarball's THIRD-PARTY notice, as a comment of
# the header paragraph (each line indented, an empty line written as " .").
if(CPACK_TOKENSTAMP_STATIC)
  set(arch "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
  if(NOT arch)
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  execute_process(COMMAND bash "${source}/tools/third-party-notice" "${arch}"
                  OUTPUT_VARIABLE notice COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" notice "${notice}")
  string(REGEX REPLACE "\n\n" "\n.\n" notice "${notice}")
  string(REPLACE "\n" "\n " notice "${notice}")
  file(READ "${doc}/copyright" copyright)
  string(FIND "${copyright}" "\n\n" header_end)
  string(SUBSTRING "${copyright}" 0 ${header_end} header)
  string(SUBSTRING "${copyright}" ${header_end} -1 rest)
  file(WRITE "${doc}/copyright" "${header}\nComment: ${notice}${rest}")
endif()

run(awk -v "package=${CPACK_PACKAGE_NAME}" -v "maintainer=${CPACK_PACKAGE_CONTACT}"
    -f "${source}/packaging/changelog.awk" -f "${source}/packaging/debian/changelog.awk"
    "${source}/CHANGELOG.md"
    OUTPUT_FILE "${doc}/changelog")
file(CHMOD "${doc}/changelog" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
gzip_in_place("${doc}/changelog")

file(GLOB pages "${stage}/usr/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
  gzip_in_place("${page}")
endforeach()

# Only the static binary needs the checker told that it is static on purpose.
if(CPACK_TOKENSTAMP_STATIC)
  set(overrides "${stage}/usr/share/lintian/overrides")
  file(MAKE_DIRECTORY "${overrides}")
  put("${source}/packaging/debian/lintian-overrides" "${overrides}/${CPACK_PACKAGE_NAME}")
endif()
