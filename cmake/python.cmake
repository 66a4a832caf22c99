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

# Into the prefix's site-packages the way Debian's Python looks for it: lib/python3/dist-packages
# under /usr, lib/python3.X/site-packages elsewhere (see the README for PYTHONPATH).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(HASHBIN_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING
      "Where the hashbin package goes, under the prefix")
else()
  set(HASHBIN_PYTHON_INSTALL_DIR
      lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/site-packages CACHE STRING
      "Where the hashbin package goes, under the prefix")
endif()
install(TARGETS hashbin_python LIBRARY DESTINATION ${HASHBIN_PYTHON_INSTALL_DIR}/hashbin
        COMPONENT python)
list(TRANSFORM python_files PREPEND python/hashbin/)
install(FILES ${python_files} DESTINATION ${HASHBIN_PYTHON_INSTALL_DIR}/hashbin COMPONENT python)
