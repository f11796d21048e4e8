# Lists the imports of Windows programs and libraries and fails on any function that a floor
# (a Windows version, "Windows XP SP3" unless FLOOR says another) does not export.
#
#   cmake -DOBJDUMP=<MinGW objdump> -DLIST=<list>[,<list>...] [-DFLOOR=<name>]
#         [-DFORMAT=PE32|PE32+] -P import_check.cmake -- files...
#
# LIST names the data files of the functions the floor lacks, separated by commas: an older
# floor lacks what the newer ones lack too, so it names their lists as well.
# With FORMAT, every file must also be of that format (PE32 for the 32-bit build, PE32+ for the
# 64-bit one).
# Prints "<file>: <DLL> <function>" for each such import. A file whose import table cannot be
# read, or shows no kernel32 import at all, fails too: the check must not pass on nothing.

cmake_minimum_required(VERSION 3.25)

if(NOT OBJDUMP OR NOT LIST)
  message(FATAL_ERROR "OBJDUMP and LIST must be given")
endif()

if(NOT FLOOR)
  set(FLOOR "Windows XP SP3")
endif()

# The data: "DLL function" per line, '#' comments; every file must list something.
string(REPLACE "," ";" list_files "${LIST}")
set(missing_on_floor "")
foreach(list_file IN LISTS list_files)
  file(STRINGS "${list_file}" lines)
  set(listed 0)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z0-9_]+) +([A-Za-z0-9_]+)$")
      message(FATAL_ERROR "${list_file}: not \"DLL function\": ${line}")
    endif()
    string(TOUPPER "${CMAKE_MATCH_1}" dll)
    list(APPEND missing_on_floor "${dll}!${CMAKE_MATCH_2}")
    math(EXPR listed "${listed} + 1")
  endforeach()
  if(listed EQUAL 0)
    message(FATAL_ERROR "${list_file}: no functions listed")
  endif()
endforeach()
list(REMOVE_DUPLICATES missing_on_floor)
list(LENGTH missing_on_floor count)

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
      if("${dll}!${CMAKE_MATCH_1}" IN_LIST missing_on_floor)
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
  message(FATAL_ERROR "imports that ${FLOOR} lacks:\n  ${report}")
endif()
message(STATUS "${nfiles} files import only what ${FLOOR} exports (${count} functions checked)")
