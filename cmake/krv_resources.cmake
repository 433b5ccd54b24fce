# The program reads its shipped files (resource\KorvelPro9客户.ex5) from the folder of
# its own executable, so every executable that reaches them gets a copy of resource/
# beside it after each link; a changed resource file relinks the executable.

file(GLOB KRV_RESOURCE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resource/*)

function(krv_copy_resources target)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KRV_RESOURCE_FILES})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resource
            $<TARGET_FILE_DIR:${target}>/resource
    VERBATIM)
endfunction()
