# Shared compile options: warnings as errors everywhere, static runtimes for Windows binaries.
option(KIT_BUILD_TESTS "Build the test programs" ON)
# The benchmarks drive the tests' loopback modem: on by default where the tests are.
include(CMakeDependentOption)
cmake_dependent_option(KIT_BUILD_BENCH "Build the benchmarks" ON "KIT_BUILD_TESTS" OFF)
option(KIT_BUILD_GUI "Build Startiva, Panoryx and Sensat, which need the window libraries" ON)
option(KIT_WERROR "Treat warnings as errors" ON)
set(KIT_SANITIZE "" CACHE STRING "Sanitizers for the native build: empty, address or thread")

# Where the deliverables land, so tests and the host program find them by path.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

add_library(kit_options INTERFACE)
target_compile_options(kit_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# GCC's narrower shadow warning; clang knows only the wider -Wshadow, which would flag every
# member a constructor's parameter names, and with -Werror its "unknown option" would be fatal.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(kit_options INTERFACE -Wshadow=local)
endif()
if(KIT_WERROR)
  target_compile_options(kit_options INTERFACE -Werror)
endif()

if(WIN32)
  # Windows binaries must run on a clean system: C, C++ and thread runtimes linked in. The
  # headers show only what Windows XP has; anything newer is looked up at run time.
  target_compile_definitions(kit_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
  target_link_options(kit_options INTERFACE -static -static-libgcc -static-libstdc++)
  # The runtimes import GetTickCount64 (Vista) and a few functions that Windows 2000 or 98/Me
  # lack: every linked program and library gets the import slots that look them up at run time
  # instead (not the static and object libraries, whose users get their own).
  set(_kit_linked "$<NOT:$<OR:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,STATIC_LIBRARY>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,OBJECT_LIBRARY>>>")
  target_sources(kit_options INTERFACE
    "$<${_kit_linked}:${PROJECT_SOURCE_DIR}/src/platform/windows/compat/tick_count64.cpp>"
    "$<${_kit_linked}:${PROJECT_SOURCE_DIR}/src/platform/windows/compat/older_windows.cpp>")
  target_include_directories(kit_options INTERFACE "$<${_kit_linked}:${PROJECT_SOURCE_DIR}/src>")
  set(KIT_OS_DIR windows)
else()
  set(KIT_OS_DIR posix)
  if(KIT_SANITIZE STREQUAL "address")
    target_compile_options(kit_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(kit_options INTERFACE -fsanitize=address,undefined)
  elseif(KIT_SANITIZE STREQUAL "thread")
    target_compile_options(kit_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(kit_options INTERFACE -fsanitize=thread)
  endif()
endif()

# kit_shared_library(name EXPORTS sym... SOURCES src...): a deliverable library that shows
# exactly the listed C exports, undecorated: a .def file on Windows, a version script on Linux.
# The public headers then need no export markers and no OS test.
function(kit_shared_library name)
  cmake_parse_arguments(KL "" "" "EXPORTS;SOURCES" ${ARGN})
  if(WIN32)
    set(def "${CMAKE_CURRENT_BINARY_DIR}/${name}.def")
    list(JOIN KL_EXPORTS "\n  " lines)
    file(WRITE ${def}.in "LIBRARY ${name}\nEXPORTS\n  ${lines}\n")
    configure_file(${def}.in ${def} COPYONLY)
    add_library(${name} SHARED ${KL_SOURCES} ${def})
  else()
    set(map "${CMAKE_CURRENT_BINARY_DIR}/${name}.map")
    list(JOIN KL_EXPORTS ";\n    " lines)
    file(WRITE ${map}.in "{\n  global:\n    ${lines};\n  local: *;\n};\n")
    configure_file(${map}.in ${map} COPYONLY)
    add_library(${name} SHARED ${KL_SOURCES})
    target_link_options(${name} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
  target_link_libraries(${name} PRIVATE kit_options kit_public_headers)
  # No hidden-visibility default: the .def file or version script alone decides what is shown,
  # and a hidden symbol could not be exported by the version script.
  set_target_properties(${name} PROPERTIES PREFIX "")
endfunction()
