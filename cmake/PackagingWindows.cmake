# The window for Windows (and with TOLUMBRA_WINDOWS_TOOL the tool beside it):
# the program with its icon, the DLLs it loads, and
# an NSIS setup program and a zip of the same files, made by CPack. The
# cross-built prefixes of Qt, libcurl, OpenSSL and libxml2 come from
# CMAKE_PREFIX_PATH (scripts/package-windows).

include(${CMAKE_CURRENT_LIST_DIR}/Icon.cmake)

set(tolumbraDataDir ${PROJECT_SOURCE_DIR}/data)
set(tolumbraAppId com.tolumbra.Sms)

# A program's own icon, which Explorer and its Start-menu entry show, made
# from the PNGs of application id ${appId} into ${ico}.
function(tolumbra_windows_icon appId ico target)
  set(pngs)
  foreach(size 16 32 48 64 128 256)
    list(APPEND pngs ${tolumbraDataDir}/icons/${size}x${size}/${appId}.png)
  endforeach()
  add_custom_command(OUTPUT ${ico} COMMAND ${TOLUMBRA_CONVERT} ${pngs} ${ico} DEPENDS ${pngs} VERBATIM)
  add_custom_target(${target} DEPENDS ${ico})
endfunction()
find_program(TOLUMBRA_CONVERT convert REQUIRED)
set(tolumbraIco ${PROJECT_BINARY_DIR}/data/tolumbra-sms.ico)
tolumbra_windows_icon(${tolumbraAppId} ${tolumbraIco} tolumbra_ico)
add_dependencies(tolumbra-sms tolumbra_ico)

# The names the program's version information and the setup program's carry.
set(tolumbraProductName "Tolumbra SMS")
set(tolumbraVendor "Tolumbra")
set(tolumbraFileDescription "Tolumbra SMS, desktop client for the Tolumbra SMS web service")
# The copyright line of data/copyright, e.g. "Copyright © 2026 Tolumbra SMS developers".
file(STRINGS ${tolumbraDataDir}/copyright tolumbraCopyright REGEX "^Copyright: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: *" "Copyright © " tolumbraCopyright "${tolumbraCopyright}")
if(NOT tolumbraCopyright MATCHES "[0-9]")
  message(FATAL_ERROR "data/copyright has no Copyright: line")
endif()
# Windows wants four numbers: major, minor, patch, build.
set(tolumbraVersion4 ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
string(REPLACE "." "," tolumbraVersionComma ${tolumbraVersion4})

# A program's icon and version information, from one resource script; the
# icon is the window's unless ICON and its target ICON_TARGET are given.
function(tolumbra_windows_resources program description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "ICON;ICON_TARGET" "")
  set(tolumbraRcProgram ${program})
  set(tolumbraFileDescription "${description}")
  set(iconTarget tolumbra_ico)
  if(arg_ICON)
    set(tolumbraIco ${arg_ICON})
    set(iconTarget ${arg_ICON_TARGET})
  endif()
  configure_file(${tolumbraDataDir}/tolumbra-sms.rc.in ${PROJECT_BINARY_DIR}/data/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${PROJECT_BINARY_DIR}/data/${program}.rc)
  # The script is UTF-8 (the copyright sign); windres reads the system's code
  # page otherwise. Source properties belong to the folder of the target.
  set_source_files_properties(${PROJECT_BINARY_DIR}/data/${program}.rc TARGET_DIRECTORY ${program}
    PROPERTIES COMPILE_OPTIONS "--codepage=65001"
    OBJECT_DEPENDS ${tolumbraIco})
  add_dependencies(${program} ${iconTarget})
endfunction()
tolumbra_windows_resources(tolumbra-sms "${tolumbraFileDescription}")
set_target_properties(tolumbra-sms PROPERTIES WIN32_EXECUTABLE ON)
install(TARGETS tolumbra-sms RUNTIME DESTINATION .)

# DLLs beside the program, the Qt platform plugin and style in their folders.
set(TOLUMBRA_WINDOWS_DLLS "" CACHE FILEPATH "DLLs installed beside the program")
set(TOLUMBRA_WINDOWS_QT_PLUGINS "" CACHE PATH "Qt's plugins folder of the cross-built Qt")
install(FILES ${TOLUMBRA_WINDOWS_DLLS} DESTINATION .)
install(FILES ${TOLUMBRA_WINDOWS_QT_PLUGINS}/platforms/qwindows.dll DESTINATION platforms)
if(EXISTS ${TOLUMBRA_WINDOWS_QT_PLUGINS}/styles/qwindowsvistastyle.dll)
  install(FILES ${TOLUMBRA_WINDOWS_QT_PLUGINS}/styles/qwindowsvistastyle.dll DESTINATION styles)
endif()
install(FILES ${tolumbraDataDir}/copyright DESTINATION . RENAME copyright.txt)
# The command-line tool beside the window, on the same DLLs: a console
# program, run from cmd or PowerShell, so no Start-menu entry.
if(TOLUMBRA_WITH_TOOL)
  tolumbra_windows_resources(tolumbra
    "Tolumbra SMS command-line tool: service calls and campaigns from cmd or PowerShell")
  install(TARGETS tolumbra RUNTIME DESTINATION .)
  # The campaign window beside them, with an icon and a Start-menu entry of
  # its own; its Persian translation is built into the program.
  if(TARGET tolumbra-campaigns)
    set(tolumbraCampaignsIco ${PROJECT_BINARY_DIR}/data/tolumbra-campaigns.ico)
    tolumbra_windows_icon(com.tolumbra.Campaigns ${tolumbraCampaignsIco} tolumbra_campaigns_ico)
    tolumbra_windows_resources(tolumbra-campaigns
      "Tolumbra Campaigns, bulk SMS campaigns over the Tolumbra SMS web service"
      ICON ${tolumbraCampaignsIco} ICON_TARGET tolumbra_campaigns_ico)
    set_target_properties(tolumbra-campaigns PROPERTIES WIN32_EXECUTABLE ON)
    install(TARGETS tolumbra-campaigns RUNTIME DESTINATION .)
  endif()
endif()

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME tolumbra-sms)
set(CPACK_PACKAGE_VENDOR "${tolumbraVendor}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the Tolumbra SMS web service")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Tolumbra SMS")
set(CPACK_PACKAGE_FILE_NAME tolumbra-sms-${PROJECT_VERSION}-setup)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackWindowsOptions.cmake)
set(CPACK_RESOURCE_FILE_LICENSE ${tolumbraDataDir}/copyright)
set(CPACK_STRIP_FILES ON)
# Program Files of a 64-bit system, a Start-menu entry with the program's
# icon, and an uninstaller registered with Windows.
# A 64-bit setup program for a 64-bit program: no 32-bit layer needed to run it.
# The setup program carries version information of its own, which Explorer
# shows in its properties. Values in single quotes: CPack writes these lines
# into its configuration without escaping double ones.
string(JOIN "\n" CPACK_NSIS_DEFINES
  "Target amd64-unicode"
  "VIProductVersion ${tolumbraVersion4}"
  "VIFileVersion ${tolumbraVersion4}"
  "VIAddVersionKey /LANG=1033 ProductName '${tolumbraProductName}'"
  "VIAddVersionKey /LANG=1033 CompanyName '${tolumbraVendor}'"
  "VIAddVersionKey /LANG=1033 LegalCopyright '${tolumbraCopyright}'"
  "VIAddVersionKey /LANG=1033 FileDescription '${tolumbraProductName} ${PROJECT_VERSION} setup'"
  "VIAddVersionKey /LANG=1033 FileVersion ${PROJECT_VERSION}"
  "VIAddVersionKey /LANG=1033 ProductVersion ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "${tolumbraProductName}")
set(CPACK_NSIS_PACKAGE_NAME "${tolumbraProductName}")
set(CPACK_NSIS_MUI_ICON ${tolumbraIco})
set(CPACK_NSIS_MUI_UNIICON ${tolumbraIco})
set(CPACK_NSIS_INSTALLED_ICON_NAME tolumbra-sms.exe)
set(CPACK_PACKAGE_EXECUTABLES tolumbra-sms "Tolumbra SMS")
if(TARGET tolumbra-campaigns)
  list(APPEND CPACK_PACKAGE_EXECUTABLES tolumbra-campaigns "Tolumbra Campaigns")
endif()
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
include(CPack)
