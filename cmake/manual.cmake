# The manual page: one page for the three programs, gzipped as Debian wants it, the other two
# names linked to it.
configure_file(man/hashbin6.1.in man/hashbin6.1 @ONLY)
set(HASHBIN_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/man/hashbin6.1 CACHE INTERNAL "")

find_program(HASHBIN_GZIP gzip)
if(HASHBIN_GZIP)
  set(page_suffix .1.gz)
  # -n leaves the name and time out, so that the same page always gives the same bytes.
  add_custom_command(
    OUTPUT man/gz/hashbin6.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy man/hashbin6.1 man/gz/hashbin6.1
    COMMAND ${HASHBIN_GZIP} -9nf man/gz/hashbin6.1
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/hashbin6.1
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    VERBATIM)
  add_custom_target(hashbin_manual ALL DEPENDS man/gz/hashbin6.1.gz)
  set(page_dir ${CMAKE_CURRENT_BINARY_DIR}/man/gz)
else()
  set(page_suffix .1)
  set(page_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
endif()

file(MAKE_DIRECTORY ${page_dir})
foreach(other hashbin10 hashbin20)
  file(CREATE_LINK hashbin6${page_suffix} ${page_dir}/${other}${page_suffix} SYMBOLIC)
endforeach()
install(FILES ${page_dir}/hashbin6${page_suffix} ${page_dir}/hashbin10${page_suffix}
              ${page_dir}/hashbin20${page_suffix}
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
