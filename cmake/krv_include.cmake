# Every target includes its headers as "<folder>/<file>.h", but only from the folders it
# may use: each source folder gets an include root of its own in the build tree that
# holds just that folder (a link to it), so the core cannot reach standin/ or tests/
# even by mistake.

function(krv_include_root target scope folder)
  set(root "${CMAKE_BINARY_DIR}/include/${folder}")
  if(NOT EXISTS "${root}/${folder}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${root}")
endfunction()
