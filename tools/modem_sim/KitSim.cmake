# kit_sim_fixture(<out_var>): a ctest fixture that runs one simulated modem program for the tests
# that name it, and the test properties that bind a test to it.
#
#   kit_sim_fixture(SIM_PROPERTIES)
#   kit_test(my_tests my_tests.cpp LIBS modem_sim_control PROPERTIES ${SIM_PROPERTIES})
#
# The tests then find the simulator with modem_sim::SimPortsFromEnvironment() (the environment
# variable KIT_SIM_PORT_FILE names the port file) and talk to its control port through
# modem_sim::SimControlClient; SPAWN gives each test a private simulator, so tests that run in
# parallel do not disturb each other.
#
# The Windows build runs the NATIVE program (the test programs run under wine, the simulator on
# the host); its path is the cache variable KIT_NATIVE_MODEM_SIM.
set(KIT_NATIVE_MODEM_SIM "${PROJECT_SOURCE_DIR}/build/native/bin/modem_sim"
  CACHE FILEPATH "The native simulated modem program that the Windows tests run against")
set(KIT_SIM_FIXTURE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/sim_fixture.sh" CACHE INTERNAL "")

function(kit_sim_fixture out_var)
  set(port_file "${PROJECT_BINARY_DIR}/modem_sim_fixture.ports")
  get_property(defined GLOBAL PROPERTY KIT_SIM_FIXTURE_DEFINED)
  if(NOT defined)
    set_property(GLOBAL PROPERTY KIT_SIM_FIXTURE_DEFINED TRUE)
    if(CMAKE_CROSSCOMPILING)
      set(program "${KIT_NATIVE_MODEM_SIM}")
    else()
      set(program "$<TARGET_FILE:modem_sim_program>")
    endif()
    add_test(NAME modem_sim_fixture_start
      COMMAND sh ${KIT_SIM_FIXTURE_SCRIPT} start ${program} ${port_file})
    add_test(NAME modem_sim_fixture_stop
      COMMAND sh ${KIT_SIM_FIXTURE_SCRIPT} stop ${program} ${port_file})
    # Inside the tests' own fixture (the display, the Wine prefix): a test bound to the simulator
    # has those too.
    set_tests_properties(modem_sim_fixture_start PROPERTIES FIXTURES_SETUP modem_sim TIMEOUT 30
      FIXTURES_REQUIRED "${KIT_TEST_FIXTURE}")
    set_tests_properties(modem_sim_fixture_stop PROPERTIES FIXTURES_CLEANUP modem_sim TIMEOUT 30
      FIXTURES_REQUIRED "${KIT_TEST_FIXTURE}")
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Wine sees the host's root as drive Z:; Windows takes forward slashes.
    set(env_path "Z:${port_file}")
  else()
    set(env_path "${port_file}")
  endif()
  set(${out_var} FIXTURES_REQUIRED modem_sim ENVIRONMENT "KIT_SIM_PORT_FILE=${env_path}"
    PARENT_SCOPE)
endfunction()
