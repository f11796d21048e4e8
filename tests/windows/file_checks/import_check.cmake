# Lists the imports of Windows programs and libraries and fails on any function that Windows
# XP SP3 does not export.
#
#   cmake -DOBJDUMP=<MinGW objdump> -DLIST=<post_xp_functions.txt> [-DFORMAT=PE32|PE32+]
#         -P import_check.cmake -- files...
#
# With FORMAT, every file must also be of that format (PE32 for the 32-bit build, PE32+ for the
# 64-bit one).
# Prints "<file>: <DLL> <function>" for each such import. A file whose import table cannot be
# read, or shows no kernel32 import at all, fails too: the check must not pass on nothing.

cmake_minimum_required(VERSION 3.25)

if(NOT OBJDUMP OR NOT LIST)
  message(FATAL_ERROR "OBJDUMP and LIST must be given")
endif()

# The data: "DLL function" per line, '#' comments.
file(STRINGS "${LIST}" lines)
set(missing_on_xp "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([A-Za-z0-9_]+) +([A-Za-z0-9_]+)$")
    message(FATAL_ERROR "${LIST}: not \"DLL function\": ${line}")
  endif()
  string(TOUPPER "${CMAKE_MATCH_1}" dll)
  list(APPEND missing_on_xp "${dll}!${CMAKE_MATCH_2}")
endforeach()
list(LENGTH missing_on_xp count)
if(count EQUAL 0)
  message(FATAL_ERROR "${LIST}: no functions listed")
endif()

# The files come after "--".
set(files "")
set(after_dashes OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND files "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes ON)
  endif()
endforeach()
if(NOT files)
  message(FATAL_ERROR "no files to check")
endif()

set(found "")
foreach(f IN LISTS files)
  execute_process(COMMAND "${OBJDUMP}" -p "${f}" OUTPUT_VARIABLE dump ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${f} failed: ${err}")
  endif()
  get_filename_component(name "${f}" NAME)
  if(FORMAT)
    if(NOT dump MATCHES "Magic[ \t]+[0-9a-fA-F]+[ \t]+\\(([A-Z0-9+]+)\\)")
      message(FATAL_ERROR "${f}: no PE format in the dump of ${OBJDUMP}")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL FORMAT)
      message(FATAL_ERROR "${f}: ${CMAKE_MATCH_1}, not ${FORMAT}")
    endif()
  endif()
  string(REPLACE ";" "," dump "${dump}")
  string(REPLACE "\n" ";" dump_lines "${dump}")
  set(dll "")
  set(kernel32_seen OFF)
  foreach(l IN LISTS dump_lines)
    if(l MATCHES "^[ \t]*DLL Name: (.+)$")
      string(STRIP "${CMAKE_MATCH_1}" dll)
      string(TOUPPER "${dll}" dll)
      string(REGEX REPLACE "\\.DLL$" "" dll "${dll}")
    elseif(l MATCHES "^[ \t]*$")
      # Blank lines separate the DLLs of the import table from what follows.
    elseif(dll AND l MATCHES "^\t[0-9a-fA-F]+\t +[0-9]+ +([A-Za-z0-9_@?$]+)")
      if(dll STREQUAL "KERNEL32")
        set(kernel32_seen ON)
      endif()
      if("${dll}!${CMAKE_MATCH_1}" IN_LIST missing_on_xp)
        list(APPEND found "${name}: ${dll} ${CMAKE_MATCH_1}")
      endif()
    elseif(l MATCHES "^[A-Z]")
      # A new section of the dump: no more imports.
      set(dll "")
    endif()
  endforeach()
  if(NOT kernel32_seen)
    message(FATAL_ERROR "${f}: no kernel32 imports found in the dump of ${OBJDUMP}")
  endif()
endforeach()

list(LENGTH files nfiles)
if(found)
  list(SORT found)
  list(JOIN found "\n  " report)
  message(FATAL_ERROR "imports that Windows XP SP3 lacks:\n  ${report}")
endif()
message(STATUS "${nfiles} files import only what Windows XP SP3 exports (${count} newer functions checked)")
