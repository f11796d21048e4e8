# Checks that a built library shows exactly the expected exports, undecorated.
# cmake -DTOOL=<objdump or nm> -DFORMAT=<pe|elf> -DLIBRARY=<file> -DEXPECTED=<a;b;...> -P this
execute_process(
  COMMAND ${TOOL} ${ARGS} ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${LIBRARY}: ${errors}")
endif()

set(found "")
string(REPLACE "\n" ";" lines "${listing}")
if(FORMAT STREQUAL "pe")
  # objdump -p: the name table lines look like "\t[   0] GetTelluraInfo".
  set(in_table FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
      set(in_table TRUE)
    elseif(in_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] +([^ \t]+)")
      list(APPEND found "${CMAKE_MATCH_1}")
    elseif(in_table AND NOT line MATCHES "^[ \t]*$")
      set(in_table FALSE)
    endif()
  endforeach()
else()
  # nm -D --defined-only: "address type name"; only code and data count.
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]+ [TtDdBbRrWwVv] ([^ @]+)")
      list(APPEND found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

list(SORT found)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}\n  found:    ${found}\n  expected: ${expected}")
endif()
list(LENGTH found count)
message(STATUS "${LIBRARY}: the ${count} expected exports, nothing else")
