# Packages made by cpack: a Debian package of the programs, their manual page, the examples and
# the copyright and changelog; and for Windows a zip of the .exe files with a short text for its
# users, the licence and the whole manual.
set(CPACK_PACKAGE_NAME hashbin)
set(CPACK_PACKAGE_VENDOR "the hashbin authors")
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
  if(NOT CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    # dpkg would name the build machine's architecture, and dpkg-shlibdeps knows only its
    # libraries: the architecture comes from the target, the dependencies from the programs.
    set(deb_architectures aarch64:arm64 x86_64:amd64 i686:i386 s390x:s390x ppc64le:ppc64el
        riscv64:riscv64 armv7l:armhf)
    foreach(pair IN LISTS deb_architectures)
      string(REPLACE ":" ";" pair "${pair}")
      list(GET pair 0 processor)
      if(CMAKE_SYSTEM_PROCESSOR STREQUAL processor)
        list(GET pair 1 CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
      endif()
    endforeach()
    if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
      message(WARNING "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}: "
                      "set CPACK_DEBIAN_PACKAGE_ARCHITECTURE to make a package")
    endif()
    set(HASHBIN_PROGRAM_FILES)
    foreach(program IN LISTS programs)
      list(APPEND HASHBIN_PROGRAM_FILES "$<TARGET_FILE:${program}>")
    endforeach()
    configure_file(cmake/deb_cross_depends.cmake.in deb_cross_depends.cmake.in @ONLY)
    # The programs' paths are known once the generator has run.
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/deb_cross_depends.cmake
         INPUT ${CMAKE_CURRENT_BINARY_DIR}/deb_cross_depends.cmake.in)
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/deb_cross_depends.cmake)
  endif()
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The package's changelog, in Debian's format; its newest entry must be this version.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/changelog)
  file(STRINGS packaging/changelog changelog_head LIMIT_COUNT 1)
  if(NOT changelog_head MATCHES "^hashbin \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with '${changelog_head}', "
                        "not with an entry for ${PROJECT_VERSION}")
  endif()
  configure_file(packaging/changelog doc/changelog COPYONLY)
  # Examples of all three widths with their expected outputs, for trying the programs.
  install(FILES examples/README examples/draws6.txt examples/draws6.expected
                examples/draws10.txt examples/draws10.expected
                examples/draws20.txt examples/draws20.expected
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  if(HASHBIN_GZIP)
    # -n leaves the name and time out, so that the same text always gives the same bytes.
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
  foreach(text packaging/README-windows.txt:README.txt LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" text "${text}")
    list(GET text 0 source)
    list(GET text 1 target)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} content)
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/doc/${target} "${content}")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/${target} DESTINATION .)
  endforeach()
  # The whole manual, as text and as HTML, made from the one manual page source: Windows has no
  # man, and --help points there.
  find_program(HASHBIN_MANDOC mandoc)
  if(HASHBIN_MANDOC)
    configure_file(man/hashbin6.1.in man/hashbin6.1 @ONLY)
    set(manual_outputs doc/hashbin-manual.txt doc/hashbin-manual.html)
    add_custom_command(
      OUTPUT ${manual_outputs}
      COMMAND ${CMAKE_COMMAND} -DMANDOC=${HASHBIN_MANDOC}
              -DPAGE=${CMAKE_CURRENT_BINARY_DIR}/man/hashbin6.1
              -DTEXT=${CMAKE_CURRENT_BINARY_DIR}/doc/hashbin-manual.txt
              -DHTML=${CMAKE_CURRENT_BINARY_DIR}/doc/hashbin-manual.html
              -P ${PROJECT_SOURCE_DIR}/cmake/windows_manual.cmake
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/hashbin6.1 ${PROJECT_SOURCE_DIR}/cmake/windows_manual.cmake
      VERBATIM)
    add_custom_target(hashbin_windows_manual ALL DEPENDS ${manual_outputs})
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/hashbin-manual.txt
                  ${CMAKE_CURRENT_BINARY_DIR}/doc/hashbin-manual.html DESTINATION .)
  else()
    message(WARNING "mandoc not found: the Windows zip will not hold the manual")
  endif()
endif()

if(NOT WIN32)
  include(cmake/packages.cmake)
endif()
include(CPack)
