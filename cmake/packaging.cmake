# Packages made by cpack: a Debian package of the programs and their manual page, and for Windows
# a zip of the .exe files with a short text for its users.
set(CPACK_PACKAGE_NAME hashbin)
set(CPACK_PACKAGE_VENDOR "the hashbin developers")
set(CPACK_PACKAGE_CONTACT "hashbin developers <hashbin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "put records of numbers into buckets 1 to N")
# Debian wants the lines of a description within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "hashbin6, hashbin10 and hashbin20 read records of 6, 10 or 20 numbers,\n\
one per line, key each with a CRC-32 based checksum, scramble and scale the\n\
key into a bucket from 1 to N, and write one line per record. The same\n\
record and N give the same bucket on every platform.")
set(CPACK_STRIP_FILES ON)

if(NOT WIN32)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The changelog is the README's last section, so that it is written in one place.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
  file(READ README.md readme)
  string(FIND "${readme}" "\n## Changelog\n" changelog_at)
  if(changelog_at EQUAL -1)
    message(FATAL_ERROR "README.md has no Changelog section")
  endif()
  string(SUBSTRING "${readme}" ${changelog_at} -1 changelog)
  string(STRIP "${changelog}" changelog)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog "${changelog}\n")
  if(HASHBIN_GZIP)
    add_custom_command(
      OUTPUT doc/changelog.gz
      COMMAND ${HASHBIN_GZIP} -9nkf doc/changelog
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      VERBATIM)
    add_custom_target(hashbin_changelog ALL DEPENDS doc/changelog.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Kept in a name of our own too: include(CPack) leaves the source package's name in this one.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(HASHBIN_ZIP_NAME hashbin-${PROJECT_VERSION}-win64)
  else()
    set(HASHBIN_ZIP_NAME hashbin-${PROJECT_VERSION}-win32)
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${HASHBIN_ZIP_NAME})
  # Windows users expect CR LF in a text file they open.
  file(READ packaging/README-windows.txt windows_readme)
  string(REPLACE "\n" "\r\n" windows_readme "${windows_readme}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/doc/README.txt "${windows_readme}")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/README.txt DESTINATION .)
endif()

include(CPack)
