# libhashbin: the C interface over the programs' own record, reader and kernel objects, as a shared
# and a static library, with its header, a CMake package and a pkg-config file.
add_library(hashbin_library_objects OBJECT
  src/library/batch.cc
  src/library/hashbin.cc
  src/library/transform.cc
)
# The vector kernels' batch code (src/kernels/<kernel>/batch.cc) is among the shared objects,
# built with its kernel's flags.
target_include_directories(hashbin_library_objects PRIVATE ${PROJECT_BINARY_DIR}/generated)
set_target_properties(hashbin_library_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
                      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(hashbin_library_objects PRIVATE include src)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(hashbin_library_objects PRIVATE -Werror=undef)  # the kernel macros
endif()
target_compile_definitions(hashbin_library_objects PRIVATE
  HASHBIN_BUILDING_LIBRARY HASHBIN_LIBRARY_VERSION="${PROJECT_VERSION}"
  HASHBIN_RECORD_WIDTHS=${record_width_list})

# Debian's layout for the libraries and their package files, under any prefix: lib/<multiarch>,
# where the system's pkg-config and a cross build look for them (GNUInstallDirs gives it for /usr
# alone, but the Debian packages install into /usr whatever the build's prefix).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(libdir_default lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(libdir_default ${CMAKE_INSTALL_LIBDIR})
endif()
set(HASHBIN_INSTALL_LIBDIR ${libdir_default} CACHE STRING
    "Where libhashbin, its CMake package and its pkg-config file go, under the prefix")

set(library_objects $<TARGET_OBJECTS:hashbin_objects> $<TARGET_OBJECTS:hashbin_library_objects>)
add_library(hashbin_shared SHARED ${library_objects})
add_library(hashbin_static STATIC ${library_objects})
set_target_properties(hashbin_shared PROPERTIES OUTPUT_NAME hashbin VERSION ${PROJECT_VERSION}
                      SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME hashbin)
set_target_properties(hashbin_static PROPERTIES OUTPUT_NAME hashbin EXPORT_NAME hashbin_static)
foreach(library hashbin_shared hashbin_static)
  target_include_directories(${library} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${library} PROPERTIES PUBLIC_HEADER include/hashbin.h)
endforeach()
target_compile_definitions(hashbin_static INTERFACE HASHBIN_STATIC)
# (Not with the sanitizers: clang leaves their run-time library to the program.)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE AND NOT HASHBIN_SANITIZED)
  # An undefined symbol is a build failure, not a surprise for the library's user.
  target_link_options(hashbin_shared PRIVATE -Wl,--no-undefined)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE AND NOT WIN32)
  target_link_options(hashbin_shared PRIVATE
                      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/libhashbin.map)
  set_property(TARGET hashbin_shared APPEND PROPERTY LINK_DEPENDS
               ${PROJECT_SOURCE_DIR}/cmake/libhashbin.map)
endif()
add_library(hashbin::hashbin ALIAS hashbin_shared)
add_library(hashbin::hashbin_static ALIAS hashbin_static)

install(TARGETS hashbin_shared hashbin_static EXPORT hashbinTargets
  LIBRARY DESTINATION ${HASHBIN_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${HASHBIN_INSTALL_LIBDIR} COMPONENT development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
set(HASHBIN_CMAKE_DIR ${HASHBIN_INSTALL_LIBDIR}/cmake/hashbin)
install(EXPORT hashbinTargets NAMESPACE hashbin:: DESTINATION ${HASHBIN_CMAKE_DIR}
        COMPONENT development)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/hashbinConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/hashbinConfig.cmake INSTALL_DESTINATION ${HASHBIN_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/hashbinConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/hashbinConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/hashbinConfigVersion.cmake
        DESTINATION ${HASHBIN_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds the prefix from its own place, so that a prefix given at install time
# (cmake --install --prefix) holds a file that is right for it.
set(HASHBIN_PKGCONFIG_DIR ${HASHBIN_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pkgconfig_to_prefix /prefix/${HASHBIN_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
configure_file(cmake/hashbin.pc.in ${CMAKE_CURRENT_BINARY_DIR}/hashbin.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/hashbin.pc DESTINATION ${HASHBIN_PKGCONFIG_DIR}
        COMPONENT development)
