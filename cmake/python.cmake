# The Python package hashbin: the extension hashbin._hashbin over the static libhashbin, and the
# package's Python files beside it in the build tree (build/.../python), so that the tests import
# what is installed.
set(HASHBIN_PYTHON_DIR ${CMAKE_CURRENT_BINARY_DIR}/python)
pybind11_add_module(hashbin_python MODULE python/hashbin_module.cc)
set_target_properties(hashbin_python PROPERTIES OUTPUT_NAME _hashbin
                      LIBRARY_OUTPUT_DIRECTORY ${HASHBIN_PYTHON_DIR}/hashbin)
target_link_libraries(hashbin_python PRIVATE hashbin_static)
target_include_directories(hashbin_python PRIVATE ${PROJECT_SOURCE_DIR}/include)
set(python_files __init__.py __init__.pyi dask.py py.typed)
foreach(file IN LISTS python_files)
  configure_file(python/hashbin/${file} ${HASHBIN_PYTHON_DIR}/hashbin/${file} COPYONLY)
endforeach()

# Into the prefix's site-packages the way the prefix's Python looks for it, decided when installing
# (a package is installed into /usr whatever the build's prefix): lib/python3/dist-packages for
# /usr, as Debian's Python has it, lib/python3.X/site-packages elsewhere (see the README for
# PYTHONPATH).
list(TRANSFORM python_files PREPEND ${PROJECT_SOURCE_DIR}/python/hashbin/)
set(python_version ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(hashbin_site lib/python3/dist-packages)
  else()
    set(hashbin_site lib/python${python_version}/site-packages)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${hashbin_site}/hashbin\" TYPE FILE
       FILES ${python_files})
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${hashbin_site}/hashbin\" TYPE MODULE
       FILES \"$<TARGET_FILE:hashbin_python>\")
" COMPONENT python)
