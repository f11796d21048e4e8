# Cross toolchain: MinGW-w64 for 32-bit Windows, POSIX thread model (std::thread, std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KIT_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KIT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KIT_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KIT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Windows test programs run under Wine's 32-bit loader (in a 32-bit prefix, or in a 64-bit one for
# the WoW64 tests). The prefix and overrides come from the environment.
find_program(KIT_WINE_LOADER NAMES wine PATHS /usr/lib/wine /opt/wine-stable/bin NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT KIT_WINE_LOADER)
  set(KIT_WINE_LOADER wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KIT_WINE_LOADER})
