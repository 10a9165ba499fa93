include(GNUInstallDirs)

install(TARGETS tokenstamp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/tokenstamp.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The file name is the command name: bash-completion loads it on demand the first time the
# command is completed.
install(FILES ${PROJECT_SOURCE_DIR}/completion/tokenstamp.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tokenstamp)
# Where each shell looks under a prefix of its own accord: zsh's built-in function path holds
# /usr/local/share/zsh/site-functions, fish's holds ~/.local/share/fish/vendor_completions.d and
# the system's vendor_completions.d. The Debian package moves the zsh file to the directory that
# Debian's zsh keeps for packages (see DebianStage.cmake).
install(FILES ${PROJECT_SOURCE_DIR}/completion/_tokenstamp
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${PROJECT_SOURCE_DIR}/completion/tokenstamp.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# The git recipe, for pipelines to source.
install(FILES ${PROJECT_SOURCE_DIR}/contrib/git-with-token.sh
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tokenstamp)

# A Windows build is no Debian package.
if(WIN32)
  return()
endif()

# Debian package. The version is the project's: the program itself reports none.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tokenstamp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "prints a clone URL with a token from the environment as its user name")
set(CPACK_PACKAGE_DESCRIPTION
    "tokenstamp is given the URL a repository was cloned from and the name of an\n\
environment variable that holds an access token. It prints the URL with the\n\
token as its user name, so that a later pipeline step can reach the repository\n\
over HTTP or HTTPS. The token never appears on a command line.")
set(CPACK_PACKAGE_CONTACT "tokenstamp maintainers <maintainers@tokenstamp.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The default build links the C++ runtime dynamically, so let dpkg-shlibdeps name it; the static
# release binary depends on nothing, for any architecture.
if(TOKENSTAMP_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# A cross build names the target's architecture, which its toolchain file gives, not the build
# machine's.
if(CMAKE_CROSSCOMPILING)
  if(NOT TOKENSTAMP_DEB_ARCH)
    message(FATAL_ERROR "the toolchain file names no Debian architecture (TOKENSTAMP_DEB_ARCH)")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TOKENSTAMP_DEB_ARCH})
endif()
# Copyright, changelog, compressed man page and the checker's overrides go in at packaging time.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianStage.cmake)
set(CPACK_TOKENSTAMP_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TOKENSTAMP_STATIC ${TOKENSTAMP_STATIC})
# The bash completion uses the word helpers of that package.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
