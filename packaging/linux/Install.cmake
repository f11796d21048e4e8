# Install rules of the Linux build and the Debian package made from them (cpack -G DEB).
#
# Layout below the install prefix, mirroring the kit folder of the Windows setup:
#   lib/<vendor folder>/<kit folder>/  Startiva, Panoryx, kitctl, Sensat.so, Confyr.so, Tallyr.so
#   bin/                       Startiva, Panoryx, kitctl as links into the kit folder; modem_sim
#   include/tellura/           sensat.h, confyr.h, tallyr.h
#   <libdir>/pkgconfig/<package>.pc  compile flags and the kit folder for host programs
#   share/applications/        startiva.desktop
#   share/man/man1/            kitctl.1.gz and the pages of the other programs
# The programs find the libraries in the kit folder (Startiva through the Program Files folder of
# the platform layer, kitctl beside its own resolved file), so nothing goes to the system's
# library folders and no package's library can be picked up in their place.
include(GNUInstallDirs)

set(KIT_INSTALL_FOLDER "lib/${KIT_VENDOR_FOLDER}/${KIT_FOLDER_NAME}")

set(kit_programs Startiva Panoryx kitctl)
set(kit_libraries Sensat Confyr Tallyr)
foreach(target ${kit_programs} ${kit_libraries} modem_sim_program)
  if(NOT TARGET ${target})
    message(STATUS "packaging: ${target} is not built; install rules left out")
    return()
  endif()
endforeach()

install(TARGETS ${kit_programs} RUNTIME DESTINATION "${KIT_INSTALL_FOLDER}")
install(TARGETS ${kit_libraries} LIBRARY DESTINATION "${KIT_INSTALL_FOLDER}")
install(TARGETS modem_sim_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Relative links, so the installed tree may move (a DESTDIR, a package) and stay whole.
set(link_dir ${CMAKE_CURRENT_BINARY_DIR}/bin-links)
file(MAKE_DIRECTORY ${link_dir})
foreach(program ${kit_programs})
  file(CREATE_LINK "../${KIT_INSTALL_FOLDER}/${program}" ${link_dir}/${program} SYMBOLIC)
  install(FILES ${link_dir}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES
  ${PROJECT_SOURCE_DIR}/include/sensat.h
  ${PROJECT_SOURCE_DIR}/include/confyr.h
  ${PROJECT_SOURCE_DIR}/include/tallyr.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tellura)

# The pkg-config module has the package's name.
configure_file(${CMAKE_CURRENT_LIST_DIR}/kit.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/${KIT_PACKAGE_NAME}.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${KIT_PACKAGE_NAME}.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/startiva.desktop DESTINATION share/applications)

# Man pages are shipped compressed, without a time stamp, so the package is reproducible.
find_program(KIT_GZIP gzip REQUIRED)
set(man_pages)
foreach(page kitctl Startiva Panoryx modem_sim)
  set(man_page ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${KIT_GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/${page}.1 > ${man_page}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${page}.1
    VERBATIM)
  list(APPEND man_pages ${man_page})
endforeach()
add_custom_target(kit_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION share/man/man1)

# What Debian asks of every package: the copyright file and a compressed changelog. The kit
# packages itself (a native package, no Debian revision), so the changelog is changelog.gz.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${KIT_GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${changelog}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  VERBATIM)
add_custom_target(kit_changelog ALL DEPENDS ${changelog})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog}
  DESTINATION share/doc/${KIT_PACKAGE_NAME})

# The Debian package (its name and vendor are set in packaging/CMakeLists.txt). Its library
# dependencies are computed by dpkg-shlibdeps from the installed programs and libraries.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tellura kit maintainers <kit@tellura.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installation kit for the Tellura ADSL modem")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "The PC side of the Tellura (Taliq Nodra V7K8) ADSL modem kit: the launcher\n"
  "Startiva finds the modem on the local network and opens its configuration\n"
  "page, the registration browser Panoryx takes the provider's provisioning\n"
  "file over, and the libraries Sensat, Confyr and Tallyr detect the modem,\n"
  "configure its Internet connection and watch the ADSL line for a host\n"
  "program. kitctl is a command-line host of the libraries, modem_sim a\n"
  "simulated modem on the loopback interface.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Startiva opens the modem's page through xdg-open; adapter preparation uses nmcli when present.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "network-manager")
set(CPACK_STRIP_FILES ON)
# Directories the package shares with the system are not its own to list.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
