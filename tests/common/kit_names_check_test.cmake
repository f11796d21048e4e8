# The name check itself, on small trees of its own: a second spelling of a kit name fails it,
# wherever in the looked-through folders and however the file writes its backslashes, and the
# check says where and which name; another name that shares a word with a kit name, and what
# lies outside those folders, leave it passing.
#
# cmake -DKIT_SOURCE_DIR=<the kit's tree> -DWORK_DIR=<scratch folder> -P kit_names_check_test.cmake
cmake_minimum_required(VERSION 3.25)

include(${KIT_SOURCE_DIR}/cmake/KitNames.cmake)
set(checker ${CMAKE_CURRENT_LIST_DIR}/kit_names_spelled_once.cmake)
string(REPLACE "\\" "\\\\" key_in_c "${KIT_REGISTRY_KEY}")
set(failed 0)

# new_tree(<case>): a tree of the case's own, with one file of code that takes the names from
# kit_names.h as the kit's code does; the case adds to it below `tree`.
macro(new_tree case)
  set(tree ${WORK_DIR}/${case})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/src/common/user.cpp
    "#include \"common/kit_names.h\"\nconst char* folder = common::kKitFolderName;\n")
endmacro()

# expect(<case> PASSES|FAILS [SAYS text...] [NOT_SAYS text...]): runs the check on the case's
# tree and compares its outcome and what it printed.
function(expect case outcome)
  cmake_parse_arguments(E "" "" "SAYS;NOT_SAYS" ${ARGN})
  execute_process(COMMAND ${CMAKE_COMMAND} -DKIT_SCAN_ROOT=${WORK_DIR}/${case}
    -DKIT_NAMES_FILE=${KIT_SOURCE_DIR}/cmake/KitNames.cmake -P ${checker}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(wrong "")
  if(outcome STREQUAL "PASSES" AND NOT rc EQUAL 0)
    string(APPEND wrong " failed;")
  elseif(outcome STREQUAL "FAILS" AND rc EQUAL 0)
    string(APPEND wrong " passed;")
  endif()
  foreach(text IN LISTS E_SAYS)
    string(FIND "${out}" "${text}" at)
    if(at EQUAL -1)
      string(APPEND wrong " did not say \"${text}\";")
    endif()
  endforeach()
  foreach(text IN LISTS E_NOT_SAYS)
    string(FIND "${out}" "${text}" at)
    if(NOT at EQUAL -1)
      string(APPEND wrong " said \"${text}\";")
    endif()
  endforeach()
  if(wrong)
    message("FAILED ${case}: the check${wrong} it printed:\n${out}")
    math(EXPR count "${failed} + 1")
    set(failed ${count} PARENT_SCOPE)
  else()
    message("ok ${case}")
  endif()
endfunction()

new_tree(names_taken_from_the_header)
expect(names_taken_from_the_header PASSES SAYS "no other spelling")

# The kit folder written in a header again: the folder, not also the maker's folder in it.
new_tree(folder_in_a_header)
file(WRITE ${tree}/src/launcher/sequence.h
  "#pragma once\n\nconstexpr const char* kFolder = \"${KIT_FOLDER_NAME}\";\n")
expect(folder_in_a_header FAILS SAYS "src/launcher/sequence.h:3: KIT_FOLDER_NAME"
  NOT_SAYS "KIT_VENDOR_FOLDER")

# The registry key as a C string writes it: the key, and neither the maker's key nor the maker.
new_tree(key_as_a_c_string)
file(WRITE ${tree}/src/settings.cpp "const char* key = \"${key_in_c}\";\n")
expect(key_as_a_c_string FAILS SAYS "src/settings.cpp:1: KIT_REGISTRY_KEY"
  NOT_SAYS "KIT_VENDOR_KEY" "KIT_PUBLISHER")

# The setup script's own spellings: the maker's key, and the kit folder as a path.
new_tree(setup_script)
file(WRITE ${tree}/packaging/windows/kit.nsi
  "!insertmacro KIT_DELETE_KEY_IF_EMPTY \"${KIT_VENDOR_KEY}\"\n"
  "StrCpy $INSTDIR \"$PROGRAMFILES\\${KIT_VENDOR_FOLDER}\\${KIT_FOLDER_NAME}\"\n"
  "VIAddVersionKey /LANG=0 \"CompanyName\" \"${KIT_PUBLISHER}\"\n")
expect(setup_script FAILS SAYS "packaging/windows/kit.nsi:1: KIT_VENDOR_KEY"
  "packaging/windows/kit.nsi:2: KIT_VENDOR_FOLDER" "packaging/windows/kit.nsi:2: KIT_FOLDER_NAME"
  "packaging/windows/kit.nsi:3: KIT_PUBLISHER")

# A comment that spells a name is a second spelling too, in the programs' folders as well.
new_tree(comment_in_a_program)
file(WRITE ${tree}/tools/kitctl/trace.cpp "// Shows where ${KIT_TRACE_LOG_NAME} is written.\n")
file(WRITE ${tree}/apps/kitctl/demo.cpp
  "#include <string>\n// Writes ${KIT_SETTINGS_FILE_NAME} into a temporary folder.\n")
expect(comment_in_a_program FAILS SAYS "tools/kitctl/trace.cpp:1: KIT_TRACE_LOG_NAME"
  "apps/kitctl/demo.cpp:2: KIT_SETTINGS_FILE_NAME")

# The install rules naming the package's files after the package.
new_tree(package_file_names)
file(WRITE ${tree}/packaging/linux/Install.cmake
  "install(FILES \${dir}/${KIT_PACKAGE_NAME}.pc DESTINATION lib/pkgconfig)\n")
expect(package_file_names FAILS SAYS "packaging/linux/Install.cmake:1: KIT_PACKAGE_NAME")

# Other names that hold a kit name's word: the modem's window title, a longer word, the modem
# model's own name. None of them is a kit name written again.
new_tree(other_names)
file(WRITE ${tree}/src/detection/locator.h
  "const char* title = \"${KIT_PUBLISHER} Modem - Configuration\";\n"
  "const char* longer = \"${KIT_VENDOR_FOLDER}QUE\";\n"
  "const char* banner = \"\\r\\n${KIT_PUBLISHER} ADSL modem-router\";\n"
  "const char* lock = \"${KIT_STATUS_LOCK_NAME}2\";\n")
expect(other_names PASSES SAYS "no other spelling")

# What describes the names to a reader, and the folders the check does not look through.
new_tree(documentation_and_tests)
file(WRITE ${tree}/packaging/linux/Startiva.1
  ".IR \"/usr/lib/${KIT_VENDOR_FOLDER}/${KIT_FOLDER_NAME}\"\n")
file(WRITE ${tree}/packaging/linux/copyright "Copyright: 2026 ${KIT_PUBLISHER}\n")
file(WRITE ${tree}/tests/launcher/folder_test.cpp "const char* kit = \"${KIT_FOLDER_NAME}\";\n")
file(WRITE ${tree}/docs/folders.md "The kit folder is `${KIT_FOLDER_NAME}`.\n")
expect(documentation_and_tests PASSES SAYS "no other spelling")

if(failed GREATER 0)
  message(FATAL_ERROR "${failed} case(s) of the name check went wrong")
endif()
