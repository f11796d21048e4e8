# The kit's own names, each written here once, and what the build makes of them: kit_names.h
# for the programs and libraries, kit_names.nsh for the setup program, and these variables for
# the install rules and the Debian package. A second spelling anywhere else in src/, packaging/
# or the programs' folders fails the test kit_names_spelled_once.

# The maker's folder below Program Files, and the kit folder inside it, where the setup puts
# the programs and the libraries and where Startiva and Panoryx look for them.
set(KIT_VENDOR_FOLDER "TALIQ")
set(KIT_FOLDER_NAME "TALIQ Nodra V7K8")
# The maker, as the setup's version information and Add/Remove Programs name it, and the
# package's vendor.
set(KIT_PUBLISHER "Taliq")
# The kit's name in Add/Remove Programs and the Start menu: its folder's, as the earlier setups
# had it, so that a new setup finds and replaces their entry.
set(KIT_DISPLAY_NAME "${KIT_FOLDER_NAME}")
# The maker's key below HKEY_LOCAL_MACHINE, and the kit's key inside it: the trace switch, the
# registration host and the detection library's saved adapter choice live there.
set(KIT_VENDOR_KEY "Software\\Taliq")
set(KIT_REGISTRY_KEY "${KIT_VENDOR_KEY}\\NodraV7K8")
# The settings file beside the outside address library, which the launcher hands it.
set(KIT_SETTINGS_FILE_NAME "CpeCfgV7K8.ini")
# The telnet trace log of the two modem libraries, in the platform's Windows directory.
set(KIT_TRACE_LOG_NAME "Taliq.log")
# Held by the launcher while it runs: a second start that finds it ends.
set(KIT_LAUNCHER_INSTANCE_NAME "NODRAV7K8_RemoteHttpCfg_Running")
# The monitoring library's status lock (a named mutex on Windows).
set(KIT_STATUS_LOCK_NAME "Monitoring NodraV7K8")
# The Debian package, its documentation folder and its pkg-config module.
set(KIT_PACKAGE_NAME "tellura-kit")

# The names the test holds to one spelling.
set(KIT_NAME_VARIABLES
  KIT_VENDOR_FOLDER KIT_FOLDER_NAME KIT_PUBLISHER KIT_DISPLAY_NAME KIT_VENDOR_KEY
  KIT_REGISTRY_KEY KIT_SETTINGS_FILE_NAME KIT_TRACE_LOG_NAME KIT_LAUNCHER_INSTANCE_NAME
  KIT_STATUS_LOCK_NAME KIT_PACKAGE_NAME)

# The test reads the names alone (cmake -P); the files are the build's.
if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

# C and C++ string literals need their backslashes doubled.
string(REPLACE "\\" "\\\\" KIT_REGISTRY_KEY_C "${KIT_REGISTRY_KEY}")

set(KIT_NAMES_DIR ${PROJECT_BINARY_DIR}/kit_names)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../src/common/kit_names.h.in
  ${KIT_NAMES_DIR}/common/kit_names.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/kit_names.nsh.in
  ${KIT_NAMES_DIR}/kit_names.nsh @ONLY)
set(KIT_NAMES_NSIS_INCLUDE ${KIT_NAMES_DIR}/kit_names.nsh)

# Included as "common/kit_names.h", as if it stood in src/common.
if(NOT TARGET kit_names)
  add_library(kit_names INTERFACE)
  target_include_directories(kit_names INTERFACE ${KIT_NAMES_DIR})
endif()
