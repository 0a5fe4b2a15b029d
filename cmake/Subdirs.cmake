# Adds every direct subdirectory that has a CMakeLists.txt, in name order, so that each
# area (its library, its tests, its benchmark, its fuzz target) lives in a folder of its own.
function(qv_add_all_subdirectories)
  file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    get_filename_component(_dir ${_child} DIRECTORY)
    add_subdirectory(${_dir})
  endforeach()
endfunction()
