# Cross build for Windows with mingw-w64, posix thread model: what both
# toolchain files share. Each sets ANIMUX_TRIPLET (the compilers' prefix,
# whose first part is the processor) and ANIMUX_WINEARCH (test binaries run
# under Wine; the top-level list sets the emulator with the build tree's
# private prefix, scripts/wine-run), then includes this.
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${ANIMUX_TRIPLET}")

set(CMAKE_C_COMPILER   ${ANIMUX_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ANIMUX_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${ANIMUX_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ANIMUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
