# 64-bit Windows through mingw-w64 with POSIX threads (std::thread needs them).
set(VELLOMO_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
