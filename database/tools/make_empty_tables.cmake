# Runs make_empty_tables.exe under Wine in the build's own prefix and leaves
# no Wine server behind. Skipped when the tool is byte for byte the one that
# made the tables already there.
#   -DTOOL=<exe> -DPREFIX=<wine prefix> -DOUTPUT=<folder> -DSTAMP=<stamp file>
file(SHA256 "${TOOL}" tool_hash)
set(tables jobhistory cattitle appcat costcat client joblist users ratename)
set(complete TRUE)
foreach(t ${tables})
  if(NOT EXISTS "${OUTPUT}/${t}.dbf" OR NOT EXISTS "${OUTPUT}/${t}.cdx")
    set(complete FALSE)
  endif()
endforeach()
if(complete AND EXISTS "${STAMP}")
  file(READ "${STAMP}" made_by)
  if(made_by STREQUAL tool_hash)
    file(TOUCH "${STAMP}")
    return()
  endif()
endif()

set(wine_env
  "WINEPREFIX=${PREFIX}" WINEARCH=win32 WINEDEBUG=-all
  "WINEDLLOVERRIDES=winemenubuilder.exe=d;mscoree=d;mshtml=d")
file(MAKE_DIRECTORY "${PREFIX}" "${OUTPUT}")
# A console tool needs no display; none is used even when one is set.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY ${wine_env} wine "${TOOL}" "Z:${OUTPUT}"
  RESULT_VARIABLE result)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wine_env} wineserver -k RESULT_VARIABLE ignored
                OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_empty_tables failed (${result})")
endif()
file(WRITE "${STAMP}" "${tool_hash}")
