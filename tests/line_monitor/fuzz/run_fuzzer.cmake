# Configures, builds and runs the fuzz target for a bounded time: cmake -DSOURCE_DIR= -DBINARY_DIR=
# -DCLANGXX= -DSECONDS= -P run_fuzzer.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja
  -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the fuzz target failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the fuzz target failed")
endif()
file(MAKE_DIRECTORY ${BINARY_DIR}/corpus)
file(COPY ${SOURCE_DIR}/seeds/ DESTINATION ${BINARY_DIR}/corpus)
execute_process(COMMAND ${BINARY_DIR}/report_parser_fuzzer -max_total_time=${SECONDS}
  -max_len=4096 -print_final_stats=1 ${BINARY_DIR}/corpus RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the fuzz target found a fault (exit ${rc})")
endif()
