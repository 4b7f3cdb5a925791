# Runs make_starting_preferences.exe under Wine in the build's own prefix and
# leaves no Wine server behind.
#   -DTOOL=<exe> -DPREFIX=<wine prefix> -DOUTPUT=<folder> -DPLUGINS=<folder> -DSTAMP=<stamp file>
set(wine_env
  "WINEPREFIX=${PREFIX}" WINEARCH=win32 WINEDEBUG=-all
  "WINEDLLOVERRIDES=winemenubuilder.exe=d;mscoree=d;mshtml=d")
file(MAKE_DIRECTORY "${PREFIX}" "${OUTPUT}")
# A console tool needs no display; none is used even when one is set.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY ${wine_env} wine "${TOOL}" "Z:${OUTPUT}" "Z:${PLUGINS}"
  RESULT_VARIABLE result)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wine_env} wineserver -k RESULT_VARIABLE ignored
                OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_starting_preferences failed (${result})")
endif()
file(TOUCH "${STAMP}")
