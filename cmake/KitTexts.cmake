# The localized texts: one UTF-8 table in the tree becomes a code page 1252 string table, as a
# .rc file for the Windows build and as a compiled-in table for Linux.
#
# kit_add_texts(target): gives `target` (a program or library that looks texts up) its own
# copy of the texts. On Windows the strings are resources of the module, found through the
# module that holds the lookup code; on Linux the table is compiled into the module.

set(KIT_TEXTS_SOURCE ${PROJECT_SOURCE_DIR}/src/common/texts/texts.tsv)
set(KIT_TEXTS_DIR ${PROJECT_BINARY_DIR}/generated/texts)

# UTF-8 characters outside ASCII and Latin-1 that code page 1252 holds, and their bytes.
set(_kit_cp1252_extra
  "e282ac=200" "e2809a=202" "c692=203" "e2809e=204" "e280a6=205" "e280a0=206" "e280a1=207"
  "cb86=210" "e280b0=211" "c5a0=212" "e280b9=213" "c592=214" "c5bd=216" "e28098=221"
  "e28099=222" "e2809c=223" "e2809d=224" "e280a2=225" "e28093=226" "e28094=227" "cb9c=230"
  "e284a2=231" "c5a1=232" "e280ba=233" "c593=234" "c5be=236" "c5b8=237")

# Turns the UTF-8 text of one line (as hex) into a C string body: ASCII kept, every other
# character an octal escape of its code page 1252 byte, which both C++ and windres read.
function(_kit_text_to_c hex lineno out)
  string(LENGTH "${hex}" n)
  set(result "")
  set(i 0)
  while(i LESS n)
    string(SUBSTRING "${hex}" ${i} 2 b0)
    math(EXPR v0 "0x${b0}")
    if(v0 LESS 128)
      math(EXPR i "${i} + 2")
      string(ASCII ${v0} ch)
      string(APPEND result "${ch}")
      continue()
    endif()
    if(v0 GREATER_EQUAL 224)
      set(width 6)
    else()
      set(width 4)
    endif()
    string(SUBSTRING "${hex}" ${i} ${width} seq)
    math(EXPR i "${i} + ${width}")
    set(octal "")
    if(width EQUAL 4 AND (b0 STREQUAL "c2" OR b0 STREQUAL "c3"))
      string(SUBSTRING "${seq}" 2 2 b1)
      math(EXPR cp "((${v0} & 31) << 6) | (0x${b1} & 63)")
      if(cp GREATER_EQUAL 160)
        math(EXPR d2 "${cp} >> 6")
        math(EXPR d1 "(${cp} >> 3) & 7")
        math(EXPR d0 "${cp} & 7")
        set(octal "${d2}${d1}${d0}")
      endif()
    else()
      foreach(pair ${_kit_cp1252_extra})
        if(pair MATCHES "^${seq}=([0-7]+)$")
          set(octal "${CMAKE_MATCH_1}")
        endif()
      endforeach()
    endif()
    if(octal STREQUAL "")
      message(FATAL_ERROR "${KIT_TEXTS_SOURCE}:${lineno}: a character (UTF-8 ${seq}) that code page 1252 does not hold")
    endif()
    string(APPEND result "\\${octal}")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(_kit_generate_texts)
  file(READ ${KIT_TEXTS_SOURCE} hex HEX)
  set(rc_lines "")
  set(cpp_lines "")
  set(ids "")
  set(lineno 0)
  string(LENGTH "${hex}" total)
  set(start 0)
  while(start LESS total)
    # Find the next line feed on a byte boundary.
    set(pos ${start})
    set(found -1)
    while(pos LESS total)
      string(SUBSTRING "${hex}" ${pos} 2 byte)
      if(byte STREQUAL "0a")
        set(found ${pos})
        break()
      endif()
      math(EXPR pos "${pos} + 2")
    endwhile()
    if(found EQUAL -1)
      set(found ${total})
    endif()
    math(EXPR len "${found} - ${start}")
    string(SUBSTRING "${hex}" ${start} ${len} line)
    math(EXPR start "${found} + 2")
    math(EXPR lineno "${lineno} + 1")
    string(REGEX REPLACE "0d$" "" line "${line}")
    if(line STREQUAL "" OR line MATCHES "^23")  # empty, or a '#' comment
      continue()
    endif()
    # The identifier: ASCII digits (hex 30..39) up to the tab (09).
    if(NOT line MATCHES "^((3[0-9])+)09(.*)$")
      message(FATAL_ERROR "${KIT_TEXTS_SOURCE}:${lineno}: expected an identifier, a tab and a text")
    endif()
    set(id_hex "${CMAKE_MATCH_1}")
    set(text_hex "${CMAKE_MATCH_3}")
    _kit_text_to_c("${id_hex}" ${lineno} id)
    _kit_text_to_c("${text_hex}" ${lineno} text)
    if(id IN_LIST ids)
      message(FATAL_ERROR "${KIT_TEXTS_SOURCE}:${lineno}: text ${id} given twice")
    endif()
    list(APPEND ids ${id})
    # windres reads a quote inside a string as "", C++ as \".
    string(REPLACE "\\\"" "\"\"" rc_text "${text}")
    string(APPEND rc_lines "  ${id}, \"${rc_text}\"\n")
    string(APPEND cpp_lines "    {${id}, \"${text}\"},\n")
  endwhile()

  set(rc "// Generated from src/common/texts/texts.tsv: do not edit.\n#pragma code_page(1252)\nLANGUAGE 0, 0\nSTRINGTABLE\nBEGIN\n${rc_lines}END\n")
  set(cpp "// Generated from src/common/texts/texts.tsv: do not edit. The texts as code page 1252 bytes.
#include <string>

#include \"platform/os_info.h\"

namespace platform {
namespace {

struct Text {
    int id;
    const char* bytes;
};

const Text kTexts[] = {
${cpp_lines}};

}  // namespace

bool LoadStringResource(int id, std::string* text) {
    if (text == nullptr) return false;
    for (const Text& entry : kTexts) {
        // An empty text counts as none, as with the Windows string tables.
        if (entry.id == id && entry.bytes[0] != '\\0') {
            text->assign(entry.bytes);
            return true;
        }
    }
    return false;
}

}  // namespace platform
")
  file(MAKE_DIRECTORY ${KIT_TEXTS_DIR})
  # Written only when changed, so an unchanged table rebuilds nothing.
  file(CONFIGURE OUTPUT ${KIT_TEXTS_DIR}/texts.rc CONTENT "${rc}" @ONLY)
  file(CONFIGURE OUTPUT ${KIT_TEXTS_DIR}/texts_table.cpp CONTENT "${cpp}" @ONLY)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIT_TEXTS_SOURCE})
endfunction()

_kit_generate_texts()

function(kit_add_texts target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/generated/texts/texts.rc)
  else()
    target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/generated/texts/texts_table.cpp)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  endif()
endfunction()
