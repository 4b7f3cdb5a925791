# The installation package that the installer reads: Preferences\, Modules\,
# PlugIns\ and Client DB Folder\ under build/package.
set(HL_PACKAGE_DIR "${CMAKE_BINARY_DIR}/package")
foreach(sub Preferences Modules PlugIns "Client DB Folder")
  file(MAKE_DIRECTORY "${HL_PACKAGE_DIR}/${sub}")
endforeach()

# hl_package(<target> <subfolder>): copy the target's file into the package.
function(hl_package target sub)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${HL_PACKAGE_DIR}/${sub}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>" "${HL_PACKAGE_DIR}/${sub}/"
    VERBATIM)
endfunction()
