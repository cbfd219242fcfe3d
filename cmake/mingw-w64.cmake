# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, so
# that std::thread and std::jthread work):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZANTOR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZANTOR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZANTOR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZANTOR_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZANTOR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file a program: no libstdc++, libgcc or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the cross-built tests under wine, in a prefix of their own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
