# hl_add_test(<name> SOURCES <files...> [LIBS <targets...>] [WINDOW] [INSTANCE])
#   One GoogleTest executable registered as one ctest test (run under Wine when
#   cross-building). WINDOW marks tests that need the X display; INSTANCE marks
#   tests that create or start the program's main window, which must not run
#   side by side because the program allows one instance per desktop. Tests of
#   either kind run one at a time: a window one of them shows takes the
#   keyboard focus from another that is typing through the X server.
function(hl_add_test name)
  cmake_parse_arguments(T "WINDOW;INSTANCE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gmock)
  # Resources must be linked as objects: from an archive nothing would pull them in.
  if("hl_test_support" IN_LIST T_LIBS)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:hourloom_rc>)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(T_WINDOW)
    set_property(TEST ${name} APPEND PROPERTY LABELS window)
  endif()
  if(T_WINDOW OR T_INSTANCE)
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK desktop_focus)
    set_property(GLOBAL APPEND PROPERTY HL_DESKTOP_TESTS ${name})
  endif()
  if(T_INSTANCE)
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK hourloom_instance)
  endif()
endfunction()

# hl_run_after_desktop_tests(<tests...>): the named tests, which kill the
# program while its hooks are installed, run after every other test of the
# desktop. Under Wine the hooks of a killed program stay: every key is then
# counted once more, and every later window test runs several times slower.
# Call it in the folder of the named tests once every other test is added.
function(hl_run_after_desktop_tests)
  get_property(others GLOBAL PROPERTY HL_DESKTOP_TESTS)
  list(REMOVE_ITEM others ${ARGN})
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY DEPENDS ${others})
  endforeach()
endfunction()

# hl_test_shard(<shard> <tests...>): the named tests run in a shard of their
# own (scripts/test.sh), with a Wine prefix, server, display and desktop of
# its own, beside the other shards. The tests that hold the desktop run one
# at a time inside a shard, so the longest of them are spread over shards.
function(hl_test_shard shard)
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY LABELS shard_${shard})
  endforeach()
endfunction()
