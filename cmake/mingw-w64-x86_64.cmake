# Cross toolchain: MinGW-w64 for 64-bit Windows, POSIX thread model (std::thread, std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KIT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KIT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KIT_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KIT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Windows test programs run under Wine's 64-bit loader, started directly: Debian's `wine`
# wrapper starts the 32-bit loader whenever 32-bit Wine is installed, and some machines cannot run
# any 32-bit program. The prefix and overrides come from the environment.
find_program(KIT_WINE_LOADER NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT KIT_WINE_LOADER)
  set(KIT_WINE_LOADER wine64)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KIT_WINE_LOADER})
