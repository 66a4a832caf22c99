# The Debian packages, one per install component: hashbin (the programs, their manual page and
# examples: what is installed without a component), libhashbin1 (the shared library),
# libhashbin-dev (header, static library, CMake package, pkg-config file) and python3-hashbin.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(hashbin_deb_components Unspecified)
set(hashbin_deb_packages hashbin)
if(TARGET hashbin_shared)
  list(APPEND hashbin_deb_components library development)
  list(APPEND hashbin_deb_packages libhashbin${PROJECT_VERSION_MAJOR} libhashbin-dev)
endif()
if(TARGET hashbin_python)
  list(APPEND hashbin_deb_components python)
  list(APPEND hashbin_deb_packages python3-hashbin)
endif()
set(CPACK_COMPONENTS_ALL ${hashbin_deb_components})

# Each package's description starts with its own synopsis: with the shared summary unset, CPack
# does not put that before every one.
set(hashbin_summary "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)

set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME hashbin)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION "${hashbin_summary}\n${CPACK_PACKAGE_DESCRIPTION}")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libhashbin${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The shlibs file for the packages built against it; only libhashbin1 has a library with a
# SONAME. ldconfig runs by a trigger, as Debian has it, not from maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/libhashbin/triggers
    ${PROJECT_SOURCE_DIR}/packaging/libhashbin/postinst
    ${PROJECT_SOURCE_DIR}/packaging/libhashbin/postrm)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(TARGET hashbin_shared)
  install(FILES packaging/libhashbin/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME libhashbin${PROJECT_VERSION_MAJOR} COMPONENT library)
endif()
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "record keys and buckets of the hashbin tools, as a C library\n\
libhashbin gives the record key, bucket number and output line of the\n\
hashbin tools for one record or many, and a streaming transform of input\n\
text into the tools' output lines, with exactly the tools' bytes.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libhashbin-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libhashbin${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "record keys and buckets of the hashbin tools: development files\n\
The C header hashbin.h, the static library, the CMake package\n\
(hashbin::hashbin) and the pkg-config file of libhashbin.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-hashbin)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), \
python3 (<< ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}.999), python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS python3-distributed)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "record keys and buckets of the hashbin tools, for Python\n\
The Python module hashbin: keys and buckets of records in NumPy arrays, the\n\
tools' transform of text, and hashbin.dask to run it over a Dask cluster.")

# Each package carries the copyright and changelog in its own documentation folder.
foreach(component package IN ZIP_LISTS hashbin_deb_components hashbin_deb_packages)
  if(component STREQUAL "Unspecified")
    continue()
  endif()
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component})
  if(HASHBIN_GZIP)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  else()
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endif()
endforeach()
