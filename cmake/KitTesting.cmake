# GoogleTest for both builds: Debian's package natively, built from Debian's sources for MinGW.
if(NOT KIT_BUILD_TESTS)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  set(KIT_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${KIT_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Recent GoogleTest sources define these aliases themselves.
  foreach(lib gtest gtest_main gmock)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# What the tests need around them, as CTest fixtures (tests/support/CMakeLists.txt defines them),
# so that a plain ctest, or ctest --preset of one stage, runs them as ./kit test does:
#  - kit_display: a virtual display. Its number is fixed for this build tree and ctest hands it
#    to every test in DISPLAY (the file below is read by ctest before any test is listed).
#  - kit_wine_prefix (Windows builds): the stage's Wine prefix made and its server started.
#    Every Windows program starts through tests/support/wine_stage.sh, which picks the prefix,
#    the loader and the server of the stage that KIT_WINE_STAGE names (the test presets set it).
string(SHA1 _kit_tree_hash "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${_kit_tree_hash}" 0 4 _kit_tree_hash)
math(EXPR KIT_TEST_DISPLAY "0x${_kit_tree_hash} % 800 + 100")
set(KIT_TEST_STATE_DIR ${PROJECT_BINARY_DIR}/test-state)
file(WRITE ${PROJECT_BINARY_DIR}/kit_test_environment.cmake
  "# Read by ctest before the tests are listed: the display the kit_display fixture brings up.\n"
  "set(ENV{DISPLAY} \":${KIT_TEST_DISPLAY}\")\n")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
  ${PROJECT_BINARY_DIR}/kit_test_environment.cmake)
# One fixture a test requires: kit_display natively, kit_wine_prefix on Windows (whose setup and
# cleanup require kit_display, so the display outlives every Windows test).
set(KIT_TEST_FIXTURE kit_display)
if(CMAKE_CROSSCOMPILING)
  math(EXPR _kit_bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(KIT_WINE_STAGE_SCRIPT ${PROJECT_SOURCE_DIR}/tests/support/wine_stage.sh)
  set(KIT_WINE_STAGE bash ${KIT_WINE_STAGE_SCRIPT} --bits ${_kit_bits})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KIT_WINE_STAGE} run)
  set(KIT_TEST_FIXTURE kit_wine_prefix)
endif()

# kit_test_needs_fixtures(test...): the tests registered with add_test get what the test
# programs get.
function(kit_test_needs_fixtures)
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED ${KIT_TEST_FIXTURE})
endfunction()

# kit_test(name sources... [LIBS libs...]): one GoogleTest program, registered with ctest.
# On the Windows build ctest runs it through wine_stage.sh (CMAKE_CROSSCOMPILING_EMULATOR).
# The sanitizer presets build and run only the programs whose tests carry the label
# "sanitize", so those builds stay small.
function(kit_test name)
  cmake_parse_arguments(KT "" "" "LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${KT_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE kit_options GTest::gtest GTest::gmock GTest::gtest_main ${KT_LIBS})
  if(KIT_SANITIZE AND NOT "sanitize" IN_LIST KT_PROPERTIES)
    # Still a target, so folders may add to it, but neither built nor run here.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  # A caller's own fixture (the simulated modem's) requires this build's in its setup and
  # cleanup, so it stands for both.
  set(fixture FIXTURES_REQUIRED ${KIT_TEST_FIXTURE})
  if("FIXTURES_REQUIRED" IN_LIST KT_PROPERTIES)
    set(fixture "")
  endif()
  # Under Wine the first listing may have to make the prefix.
  set(timeout 120)
  if(CMAKE_CROSSCOMPILING)
    set(timeout 900)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${timeout}
    PROPERTIES ${KT_PROPERTIES} ${fixture})
endfunction()
