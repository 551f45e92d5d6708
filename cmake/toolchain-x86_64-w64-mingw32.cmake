# Cross build for Windows with mingw-w64 (x86_64), posix thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ANIMUX_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${ANIMUX_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ANIMUX_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${ANIMUX_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ANIMUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test binaries run under Wine; the top-level list sets the emulator with the
# build tree's private prefix (scripts/wine-run).
set(ANIMUX_WINEARCH win64)
