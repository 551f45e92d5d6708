set(ANIMUX_TRIPLET x86_64-w64-mingw32)
set(ANIMUX_WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
