# What a Windows build installs as its release folder (make dist): the
# module, the host, the public headers, a short README, the licence, a
# CMake package and a sample host.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The compiler prefix and gcc runtime DLL the README names for hosts.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ANIMUX_DIST_ARCH win64)
  set(ANIMUX_DIST_TRIPLET x86_64-w64-mingw32)
  set(ANIMUX_DIST_LIBGCC libgcc_s_seh-1.dll)
else()
  set(ANIMUX_DIST_ARCH win32)
  set(ANIMUX_DIST_TRIPLET i686-w64-mingw32)
  set(ANIMUX_DIST_LIBGCC libgcc_s_dw2-1.dll)
endif()

install(TARGETS animux animux-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/animux DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_BINARY_DIR}/include/animux/Version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/animux)
configure_file(${CMAKE_SOURCE_DIR}/cmake/dist/README.txt ${CMAKE_BINARY_DIR}/dist/README.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/README.txt ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
# The host project tests/dist builds from the unpacked release, as the sample.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tests/dist/host-project/ DESTINATION sample)

set(ANIMUX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/animux)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/dist/animuxConfig.cmake.in
  ${CMAKE_BINARY_DIR}/dist/animuxConfig.cmake
  INSTALL_DESTINATION ${ANIMUX_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/dist/animuxConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/dist/animuxConfig.cmake ${CMAKE_BINARY_DIR}/dist/animuxConfigVersion.cmake
        DESTINATION ${ANIMUX_PACKAGE_DIR})
