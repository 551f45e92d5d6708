# What a Windows build installs as its release folder (make dist): the
# module, the host, the public headers, a short README, the licence and a
# CMake package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ANIMUX_DIST_ARCH win64)
else()
  set(ANIMUX_DIST_ARCH win32)
endif()

install(TARGETS animux animux-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/animux DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_BINARY_DIR}/include/animux/Version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/animux)
configure_file(${CMAKE_SOURCE_DIR}/cmake/dist/README.txt ${CMAKE_BINARY_DIR}/dist/README.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/README.txt ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)

set(ANIMUX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/animux)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/dist/animuxConfig.cmake.in
  ${CMAKE_BINARY_DIR}/dist/animuxConfig.cmake
  INSTALL_DESTINATION ${ANIMUX_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/dist/animuxConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/dist/animuxConfig.cmake ${CMAKE_BINARY_DIR}/dist/animuxConfigVersion.cmake
        DESTINATION ${ANIMUX_PACKAGE_DIR})
