# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# MINGW_PREFIX: the folder tools/windows/toolchain.sh filled with Qt, libcurl
# and libxml2 for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(NOT MINGW_PREFIX AND DEFINED ENV{MINGW_PREFIX})
    set(MINGW_PREFIX "$ENV{MINGW_PREFIX}")
endif()
set(MINGW_PREFIX "${MINGW_PREFIX}" CACHE PATH "Windows builds of Qt, libcurl and libxml2")
set(CMAKE_FIND_ROOT_PATH "${MINGW_PREFIX}" "${MINGW_PREFIX}/qt" /usr/${triple})
set(CMAKE_PREFIX_PATH "${MINGW_PREFIX}/qt" "${MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
