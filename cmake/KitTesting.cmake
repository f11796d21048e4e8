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

# kit_test(name sources... [LIBS libs...]): one GoogleTest program, registered with ctest.
# On the Windows build ctest runs it through wine (CMAKE_CROSSCOMPILING_EMULATOR).
function(kit_test name)
  cmake_parse_arguments(KT "" "" "LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${KT_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE kit_options GTest::gtest GTest::gmock GTest::gtest_main ${KT_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ${KT_PROPERTIES})
endfunction()
