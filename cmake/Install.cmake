include(GNUInstallDirs)
install(TARGETS tokenstamp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
