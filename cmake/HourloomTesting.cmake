# The shards of the Windows test run, one name a line; scripts/test.sh reads
# the same list.
set(HL_TEST_SHARDS_FILE "${CMAKE_CURRENT_LIST_DIR}/../tests/shards.txt")
file(STRINGS "${HL_TEST_SHARDS_FILE}" HL_TEST_SHARDS REGEX "^[a-z0-9_]+$")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${HL_TEST_SHARDS_FILE}")

# What a test can need that a machine may refuse, each a label `needs_NAME`
# that scripts/test.sh knows how to look for: `mount`, the right to bind-mount
# a folder read-only.
set(HL_TEST_NEEDS mount)

# hl_add_test(<name> SOURCES <files...> [LIBS <targets...>] [WINDOW] [INSTANCE]
#             [NEEDS <need> <gtest filter>])
#   One GoogleTest executable registered as one ctest test (run under Wine when
#   cross-building). WINDOW marks tests that need the X display; INSTANCE marks
#   tests that create or start the program's main window, which must not run
#   side by side because the program allows one instance per desktop. Tests of
#   either kind run one at a time: a window one of them shows takes the
#   keyboard focus from another that is typing through the X server.
#   NEEDS: the cases matching the filter need something a machine may refuse
#   (HL_TEST_NEEDS); they run as a ctest test of their own, <name>_<need>,
#   labelled `needs_<need>`, which scripts/test.sh leaves out, and says so,
#   where the machine refuses it. The cases themselves fail when they cannot
#   do what they check.
#   A test passes only when its executable ran at least one case, skipped
#   none and holds no disabled one: a skipped case counts as passed in ctest,
#   and a disabled one is only mentioned in gtest's last lines ("YOU HAVE 1
#   DISABLED TEST", "YOU HAVE 2 DISABLED TESTS"); either would hide that
#   something was not checked.
function(hl_add_test name)
  cmake_parse_arguments(T "WINDOW;INSTANCE" "" "SOURCES;LIBS;NEEDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gmock)
  # Resources must be linked as objects: from an archive nothing would pull them in.
  if("hl_test_support" IN_LIST T_LIBS)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:hourloom_rc>)
  endif()
  set(tests ${name})
  set(filter "")
  if(T_NEEDS)
    list(GET T_NEEDS 0 need)
    list(GET T_NEEDS 1 needing)
    if(NOT need IN_LIST HL_TEST_NEEDS)
      message(FATAL_ERROR "${name} needs \"${need}\", which is none of HL_TEST_NEEDS (${HL_TEST_NEEDS})")
    endif()
    set(filter "--gtest_filter=-${needing}")
    list(APPEND tests ${name}_${need})
  endif()
  # Under Wine each test runs through scripts/wine_test.sh, which ends the
  # Windows processes a test leaves when it is killed for its time limit.
  set(run ${name})
  if(CMAKE_CROSSCOMPILING)
    set(run "${CMAKE_SOURCE_DIR}/scripts/wine_test.sh" $<TARGET_FILE:${name}>)
  endif()
  add_test(NAME ${name} COMMAND ${run} --gtest_brief=1 ${filter})
  if(T_NEEDS)
    add_test(NAME ${name}_${need} COMMAND ${run} --gtest_brief=1 "--gtest_filter=${needing}")
    set_property(TEST ${name}_${need} APPEND PROPERTY LABELS needs_${need})
  endif()
  foreach(test ${tests})
    # ctest splits this list only at a semicolon outside square brackets,
    # and a bracket escaped for the expression counts too: each expression's
    # brackets must pair, or it swallows the ones after it, which then never
    # match.
    set_tests_properties(${test} PROPERTIES TIMEOUT 300
      FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\];\\[=+\\] 0 tests from;YOU HAVE [0-9]+ DISABLED TESTS?")
    if(T_WINDOW)
      set_property(TEST ${test} APPEND PROPERTY LABELS window)
    endif()
    if(T_WINDOW OR T_INSTANCE)
      set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK desktop_focus)
      set_property(GLOBAL APPEND PROPERTY HL_DESKTOP_TESTS ${test})
    endif()
    if(T_INSTANCE)
      set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK hourloom_instance)
    endif()
  endforeach()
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
# The shard must be one of tests/shards.txt, and not "main", which holds the
# tests that name none.
function(hl_test_shard shard)
  if(NOT shard IN_LIST HL_TEST_SHARDS OR shard STREQUAL "main")
    message(FATAL_ERROR "hl_test_shard(${shard} ${ARGN}): \"${shard}\" is not a shard of tests/shards.txt "
      "(${HL_TEST_SHARDS}; \"main\" is for tests that name no shard). Add it there, or choose one of them.")
  endif()
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY LABELS shard_${shard})
    set_property(GLOBAL APPEND PROPERTY HL_SHARDS_USED ${shard})
  endforeach()
endfunction()

# Once the whole tree is read: a shard of the list with no test in it would
# pass while running nothing.
function(hl_check_test_shards)
  get_property(used GLOBAL PROPERTY HL_SHARDS_USED)
  foreach(shard ${HL_TEST_SHARDS})
    if(NOT shard STREQUAL "main" AND NOT shard IN_LIST used)
      message(FATAL_ERROR "tests/shards.txt lists the shard \"${shard}\", but no test is put in it "
        "(hl_test_shard). Put tests in it, or take it off the list.")
    endif()
  endforeach()
endfunction()
if(WIN32)
  cmake_language(DEFER CALL hl_check_test_shards)
endif()
