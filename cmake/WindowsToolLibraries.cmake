# The libraries of the tool and the campaigns on Windows: the static ones
# scripts/package-windows cross-builds (their prefixes in CMAKE_PREFIX_PATH),
# under the target and variable names the Linux build takes from pkg-config,
# so that the folders link them the same way.
find_package(absl CONFIG REQUIRED)
find_package(protobuf CONFIG REQUIRED)
# libzip's configuration names ZLIB::ZLIB without looking for it.
find_package(ZLIB REQUIRED)
find_package(libzip CONFIG REQUIRED)

foreach(lib sqlite3 xlsxwriter sicuin sicuuc)
  find_library(TOLUMBRA_WIN32_${lib} NAMES lib${lib}.a REQUIRED)
endforeach()
find_library(TOLUMBRA_LIBCSV NAMES libcsv.a REQUIRED)
find_path(TOLUMBRA_LIBCSV_INCLUDE csv.h REQUIRED)
find_library(TOLUMBRA_LIBPHONENUMBER_STATIC NAMES libphonenumber.a REQUIRED)
find_path(TOLUMBRA_LIBPHONENUMBER_INCLUDE phonenumbers/phonenumberutil.h REQUIRED)
find_path(TOLUMBRA_WIN32_SQLITE3_INCLUDE sqlite3.h REQUIRED)
find_path(TOLUMBRA_WIN32_XLSXWRITER_INCLUDE xlsxwriter.h REQUIRED)
find_path(TOLUMBRA_WIN32_ICU_INCLUDE unicode/uchar.h REQUIRED)

# ICU's data: libphonenumber uses ICU's regular expressions and no locale
# data, so the stub (a few hundred bytes) gives the same answers as the full
# data (about 30 MB in the program).
option(TOLUMBRA_WINDOWS_ICU_FULL_DATA "Windows: link ICU's full data instead of its stub" OFF)
get_filename_component(tolumbraIcuLib ${TOLUMBRA_WIN32_sicuuc} DIRECTORY)
if(TOLUMBRA_WINDOWS_ICU_FULL_DATA)
  set(tolumbraIcuData ${tolumbraIcuLib}/libsicudt.a)
else()
  set(tolumbraIcuData ${tolumbraIcuLib}/stubdata/libsicudt.a)
endif()

add_library(PkgConfig::SQLITE3 INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::SQLITE3 PROPERTIES
  INTERFACE_LINK_LIBRARIES ${TOLUMBRA_WIN32_sqlite3}
  INTERFACE_INCLUDE_DIRECTORIES ${TOLUMBRA_WIN32_SQLITE3_INCLUDE})
add_library(PkgConfig::XLSXWRITER INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::XLSXWRITER PROPERTIES
  INTERFACE_LINK_LIBRARIES "${TOLUMBRA_WIN32_xlsxwriter};ZLIB::ZLIB"
  INTERFACE_INCLUDE_DIRECTORIES ${TOLUMBRA_WIN32_XLSXWRITER_INCLUDE})
# Static libzip names its symbols without dllimport.
add_library(PkgConfig::LIBZIP INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::LIBZIP PROPERTIES
  INTERFACE_LINK_LIBRARIES libzip::zip INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC)
# libphonenumber's headers need protobuf's and abseil's; its regular
# expressions are ICU's, static.
add_library(PkgConfig::PROTOBUF INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::PROTOBUF PROPERTIES
  INTERFACE_LINK_LIBRARIES "protobuf::libprotobuf-lite;absl::node_hash_set;absl::strings;absl::synchronization;${TOLUMBRA_WIN32_sicuin};${TOLUMBRA_WIN32_sicuuc};${tolumbraIcuData}"
  INTERFACE_INCLUDE_DIRECTORIES ${TOLUMBRA_WIN32_ICU_INCLUDE}
  INTERFACE_COMPILE_DEFINITIONS "U_STATIC_IMPLEMENTATION;I18N_PHONENUMBERS_USE_STDMUTEX")
set(TOLUMBRA_LIBPHONENUMBER ${TOLUMBRA_LIBPHONENUMBER_STATIC})
