# The Windows setup program, made with NSIS from this build's deliverables: target `setup`,
# output <build>/TelluraKit-<version>-setup.exe. The era's kit is the 32-bit build's; a setup
# made from the x86_64 build installs below the 64-bit Program Files folder instead.
find_program(KIT_MAKENSIS makensis)
if(NOT KIT_MAKENSIS)
  message(STATUS "packaging: makensis not found; no setup program")
  return()
endif()
foreach(target Startiva Sensat Panoryx Confyr Tallyr)
  if(NOT TARGET ${target})
    message(STATUS "packaging: ${target} is not built; no setup program")
    return()
  endif()
endforeach()

set(KIT_SETUP ${PROJECT_BINARY_DIR}/TelluraKit-${PROJECT_VERSION}-setup.exe)
set(kit_nsis_defines
  -DKIT_BIN=$<TARGET_FILE_DIR:Startiva>
  -DKIT_VERSION=${PROJECT_VERSION}
  -DKIT_OUTFILE=${KIT_SETUP}
  -DKIT_NAMES=${KIT_NAMES_NSIS_INCLUDE})
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  list(APPEND kit_nsis_defines -DKIT_X64)
endif()
add_custom_command(OUTPUT ${KIT_SETUP}
  COMMAND ${KIT_MAKENSIS} -V2 -INPUTCHARSET UTF8 ${kit_nsis_defines}
          ${CMAKE_CURRENT_LIST_DIR}/kit.nsi
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/kit.nsi ${KIT_NAMES_NSIS_INCLUDE}
          Startiva Sensat Panoryx Confyr Tallyr
  COMMENT "Making the setup program with NSIS"
  VERBATIM)
# Made with every Windows build, so that the file checks see the setup of both bitnesses even where
# the 32-bit one cannot be run.
add_custom_target(setup ALL DEPENDS ${KIT_SETUP})
set_property(TARGET setup PROPERTY KIT_SETUP_FILE ${KIT_SETUP})
