# Read by CPack for each generator: the zip is named apart from the setup program.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "tolumbra-sms-${CPACK_PACKAGE_VERSION}-windows-x64")
endif()
