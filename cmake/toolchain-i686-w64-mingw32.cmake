# 32-bit Windows through mingw-w64 with POSIX threads: the shipped target.
set(VELLOMO_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
