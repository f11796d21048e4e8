# Fails when one of the kit's names is written a second time. Each is written once, in
# cmake/KitNames.cmake, and reaches the code through what the build makes of it (kit_names.h,
# kit_names.nsh, the CMake variables), so any spelling in the kit's own code is a second one.
#
# cmake -DKIT_SCAN_ROOT=<tree> [-DKIT_NAMES_FILE=<KitNames.cmake>] -P kit_names_spelled_once.cmake
#
# Looked through: every file below src/, packaging/, tools/ and apps/ of the tree, comments
# included, but not the documentation that describes the names to a reader (man pages, the
# copyright file, the changelog, Markdown) nor images; tests/ and docs/ are outside. A `\\` of
# a C or CMake string counts as the `\` it stands for.
#
# A name counts where it is not inside a longer word or a longer name: the names are looked
# for longest first, and each place found is then blanked out for the shorter ones ("TALIQ" in
# "TALIQ Nodra V7K8" is the kit folder, not the maker's folder). A name of one word counts only
# where it stands as a whole string or path component, between quotes or path separators: the
# maker's name in the detection window's title ("Taliq Nodra V7K8 - Configuration") is a word
# of another name.
cmake_minimum_required(VERSION 3.25)

if(NOT KIT_SCAN_ROOT)
  message(FATAL_ERROR "KIT_SCAN_ROOT must name the tree to look through")
endif()
get_filename_component(KIT_SCAN_ROOT "${KIT_SCAN_ROOT}" ABSOLUTE)
if(NOT KIT_NAMES_FILE)
  set(KIT_NAMES_FILE ${KIT_SCAN_ROOT}/cmake/KitNames.cmake)
endif()
include(${KIT_NAMES_FILE})
if(NOT KIT_NAME_VARIABLES)
  message(FATAL_ERROR "${KIT_NAMES_FILE} lists no names (KIT_NAME_VARIABLES)")
endif()

# The names, longest first; one that has another's value (the display name is the folder's) is
# looked for once, under the first variable that holds it.
set(pending ${KIT_NAME_VARIABLES})
set(ordered)
while(pending)
  set(longest "")
  set(longest_length -1)
  foreach(variable IN LISTS pending)
    string(LENGTH "${${variable}}" length)
    if(length GREATER longest_length)
      set(longest ${variable})
      set(longest_length ${length})
    endif()
  endforeach()
  list(REMOVE_ITEM pending ${longest})
  if(longest_length EQUAL 0)
    message(FATAL_ERROR "${longest} is empty")
  endif()
  set(seen FALSE)
  foreach(variable IN LISTS ordered)
    if("${${variable}}" STREQUAL "${${longest}}")
      set(seen TRUE)
    endif()
  endforeach()
  if(NOT seen)
    list(APPEND ordered ${longest})
  endif()
endwhile()

set(files)
foreach(folder src packaging tools apps)
  if(IS_DIRECTORY ${KIT_SCAN_ROOT}/${folder})
    file(GLOB_RECURSE found LIST_DIRECTORIES false ${KIT_SCAN_ROOT}/${folder}/*)
    list(APPEND files ${found})
  endif()
endforeach()
list(SORT files)
list(FILTER files EXCLUDE REGEX "\\.(1|md|ico|png|bmp|svg|gz)$")
list(FILTER files EXCLUDE REGEX "/(copyright|changelog)$")
list(LENGTH files file_count)
if(file_count EQUAL 0)
  message(FATAL_ERROR "nothing to look through below ${KIT_SCAN_ROOT}")
endif()

# A mark the same length as the name, so offsets and line numbers stay, that is no word
# character and no quote or separator either.
function(blank length out)
  string(REPEAT "#" ${length} mark)
  set(${out} "${mark}" PARENT_SCOPE)
endfunction()

set(spellings 0)
foreach(file IN LISTS files)
  set(found_here)
  file(READ ${file} text)
  string(REPLACE "\\\\" "\\" text "${text}")
  file(RELATIVE_PATH shown ${KIT_SCAN_ROOT} ${file})
  foreach(variable IN LISTS ordered)
    set(name "${${variable}}")
    string(LENGTH "${name}" name_length)
    blank(${name_length} mark)
    set(one_word FALSE)
    if(name MATCHES "^[A-Za-z0-9]+$")
      set(one_word TRUE)
    endif()
    while(TRUE)
      string(FIND "${text}" "${name}" at)
      if(at EQUAL -1)
        break()
      endif()
      set(before "")
      if(at GREATER 0)
        math(EXPR before_at "${at} - 1")
        string(SUBSTRING "${text}" ${before_at} 1 before)
      endif()
      math(EXPR after_at "${at} + ${name_length}")
      string(SUBSTRING "${text}" ${after_at} 1 after)
      if(one_word)
        set(counts FALSE)
        if(before MATCHES "^[\"'/\\\\]$" AND after MATCHES "^[\"'/\\\\]$")
          set(counts TRUE)
        endif()
      else()
        set(counts TRUE)
        if(before MATCHES "^[A-Za-z0-9_]$" OR after MATCHES "^[A-Za-z0-9_]$")
          set(counts FALSE)
        endif()
      endif()
      string(SUBSTRING "${text}" 0 ${at} head)
      string(SUBSTRING "${text}" ${after_at} -1 tail)
      if(counts)
        string(REGEX MATCHALL "\n" newlines "${head}")
        list(LENGTH newlines line)
        math(EXPR line "${line} + 1")
        list(APPEND found_here "${shown}:${line}: ${variable} (\"${name}\") is written here too")
      endif()
      set(text "${head}${mark}${tail}")
    endwhile()
  endforeach()
  # In the order of the file's lines.
  list(SORT found_here COMPARE NATURAL)
  foreach(spelling IN LISTS found_here)
    message("${spelling}")
    math(EXPR spellings "${spellings} + 1")
  endforeach()
endforeach()

list(LENGTH ordered name_count)
if(spellings GREATER 0)
  message(FATAL_ERROR "${spellings} second spelling(s) of the kit's names; write each in "
    "${KIT_NAMES_FILE} only and take it from what the build makes of it")
endif()
message("each of the ${name_count} names is written once: no other spelling in ${file_count} files")
