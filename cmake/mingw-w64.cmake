# Cross-building the Windows programs on Linux with MinGW-w64 (Debian:
# g++-mingw-w64-x86-64-posix): `make windows` passes this file to CMake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORTELAN_MINGW x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VORTELAN_MINGW}-gcc-posix ${VORTELAN_MINGW}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VORTELAN_MINGW}-g++-posix ${VORTELAN_MINGW}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VORTELAN_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VORTELAN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests of the cross-built programs run under Wine when it is there.
find_program(VORTELAN_WINE NAMES wine wine64)
if(VORTELAN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORTELAN_WINE})
endif()
