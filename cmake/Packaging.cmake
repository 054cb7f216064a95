# Install rules for the three programs and the files the desktop and the
# manual reader look for, and the Debian package built from them by CPack.
# Included at the end of the top-level CMakeLists.txt, so every program
# target that exists is already defined.

set(TOLUMBRA_PACKAGE_MAINTAINER "Tolumbra SMS maintainers <maintainers@tolumbra.com>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

set(tolumbraAppId com.tolumbra.Sms)  # desktop entry id and icon name
set(tolumbraIconSizes 16 32 48 64 128 256)
set(tolumbraDataDir ${PROJECT_SOURCE_DIR}/data)
set(tolumbraDataBinaryDir ${PROJECT_BINARY_DIR}/data)
set(tolumbraDocDir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tolumbra-sms)

include(${CMAKE_CURRENT_LIST_DIR}/Icon.cmake)

# Each program with its manual page.
set(tolumbraPrograms
  tolumbra-sms
  tolumbra
  tolumbra-sandbox)
# The campaign window, with its own desktop entry and icon.
set(tolumbraCampaignsAppId com.tolumbra.Campaigns)
if(TARGET tolumbra-campaigns)
  list(APPEND tolumbraPrograms tolumbra-campaigns)
endif()

# Manual pages and the changelog are installed compressed, as Debian wants
# them: maximum compression, no name or time stamp in the header.
find_program(TOLUMBRA_GZIP gzip REQUIRED)
set(tolumbraGzipped)
function(TolumbraGzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${TOLUMBRA_GZIP} ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  set(tolumbraGzipped ${tolumbraGzipped} ${output} PARENT_SCOPE)
endfunction()

foreach(program IN LISTS tolumbraPrograms)
  configure_file(${tolumbraDataDir}/man/${program}.1.in
                 ${tolumbraDataBinaryDir}/man/${program}.1 @ONLY)
  TolumbraGzip(${tolumbraDataBinaryDir}/man/${program}.1
               ${tolumbraDataBinaryDir}/man/${program}.1.gz)
endforeach()
configure_file(${tolumbraDataDir}/changelog.in ${tolumbraDataBinaryDir}/changelog @ONLY)
TolumbraGzip(${tolumbraDataBinaryDir}/changelog ${tolumbraDataBinaryDir}/changelog.gz)
add_custom_target(tolumbra_docs ALL DEPENDS ${tolumbraGzipped})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

foreach(program IN LISTS tolumbraPrograms)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Installed programs carry no .comment section: the compiler and C
  # library version strings the linker gathers there are of no use.
  if(CMAKE_OBJCOPY)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section .comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                  COMMAND_ERROR_IS_FATAL ANY)")
  endif()
  install(FILES ${tolumbraDataBinaryDir}/man/${program}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The tool's shell completions, where bash-completion and Debian's zsh look.
if(TARGET tolumbra)
  install(FILES ${tolumbraDataDir}/completion/tolumbra.bash
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME tolumbra)
  install(FILES ${tolumbraDataDir}/completion/_tolumbra
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)
endif()

# A window's desktop entry and its icon, scalable and in every size.
function(TolumbraInstallDesktopEntry appId)
  install(FILES ${tolumbraDataDir}/${appId}.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${tolumbraDataDir}/icons/scalable/${appId}.svg
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
  foreach(size IN LISTS tolumbraIconSizes)
    install(FILES ${tolumbraDataDir}/icons/${size}x${size}/${appId}.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endfunction()

TolumbraInstallDesktopEntry(${tolumbraAppId})
if(TARGET tolumbra-campaigns)
  TolumbraInstallDesktopEntry(${tolumbraCampaignsAppId})
endif()
install(FILES ${tolumbraDataDir}/copyright ${tolumbraDataBinaryDir}/changelog.gz
        DESTINATION ${tolumbraDocDir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolumbra-sms)
set(CPACK_PACKAGE_VENDOR "Tolumbra")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TOLUMBRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the Tolumbra SMS web service")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tolumbra Soap SMS is a small window for the Tolumbra SMS web service."
  "With the account's API key it shows the remaining credit, sends a text"
  "message to one receiver and asks for the delivery status of a message."
  "The package also holds tolumbra, a command-line tool for all twelve"
  "operations of the service, tolumbra-campaigns, a window for SMS campaigns"
  "to lists of receivers with a journal that resumes after any stop, and"
  "tolumbra-sandbox, a local stand-in service for demonstrations and tests.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOLUMBRA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime libraries (Qt 6, libcurl, libxml2, ...) come from the binaries
# themselves, so the list cannot drift from what is linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's font is Tahoma; fonts-wine holds a free one with Arabic and
# Persian glyphs, which the window registers when the system has no Tahoma.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine")
# Without it, Persian text needs another font with Arabic glyphs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core | fonts-dejavu-core")
include(CPack)
