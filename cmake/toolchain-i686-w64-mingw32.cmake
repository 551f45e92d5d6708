set(ANIMUX_TRIPLET i686-w64-mingw32)
set(ANIMUX_WINEARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
