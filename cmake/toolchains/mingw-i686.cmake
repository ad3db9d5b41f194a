# Cross-build for i686 Windows with Debian's MinGW-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MOZE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MOZE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MOZE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MOZE_MINGW_TRIPLE}-windres)
# MOZE_MINGW_DEPS: the prefix of the virtual printer's libraries that
# scripts/mingw-deps builds.
set(CMAKE_FIND_ROOT_PATH ${MOZE_MINGW_DEPS} /usr/${MOZE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# x87 arithmetic keeps 80-bit intermediates, which changes truncated results;
# SSE2 rounds every product and sum to double as the x86_64 build does.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run)
