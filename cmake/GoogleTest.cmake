# GoogleTest: the system package natively, built from Debian's sources for the
# cross builds (no Windows binaries of it are packaged).
include(GoogleTest)
if(WIN32)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Newer GoogleTest sources define these aliases themselves.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()

# animux_add_test(NAME SOURCES... LIBS ... [PROPERTIES ...]): one gtest
# binary, its cases discovered at test time (so Wine is only needed when
# ctest runs); PROPERTIES are added to every case's (e.g. a RESOURCE_LOCK).
function(animux_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # Under Wine, a main of ours that does not exit while a thread is starting
  # (tests/windows/main).
  if(WIN32)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest animux_windows_test_main)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 300 ${T_PROPERTIES})
endfunction()
