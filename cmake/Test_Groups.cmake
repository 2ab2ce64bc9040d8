# Registers a GoogleTest program's cases with ctest in groups: one ctest entry
# per test suite, run in one process (`--gtest_filter=Suite.*`), so a program's
# start-up (its shared libraries, the sanitizer's set-up) is paid once a suite
# and not once a case. The suites listed in WF_TEST_SPLIT_SUITES (long game
# tests) keep one entry per case, so the lanes of a parallel run stay balanced.
#
# The cases are listed at test time, as gtest_discover_tests does: the
# program is asked with --gtest_list_tests when ctest starts and the list is
# kept until the program changes. With WF_TEST_EACH_CASE=1 in ctest's
# environment every case gets its own entry (`Suite.Case`), to pick one case
# with -R.
#
#   wf_add_test_groups(<target> EMULATOR <command prefix...>)

set(WF_TEST_GROUPS_DISCOVER ${CMAKE_CURRENT_LIST_DIR}/Test_Groups_Discover.cmake)

# Suites whose cases each start the runner or pack games for many seconds.
set(WF_TEST_SPLIT_SUITES
  ProcessSignals MainEntryTest GameDataFileTest HeaderOptionsTest
  RoomsGameTest InstancesGameTest Scene3DGame DebugOverlayGameTest
  ExtensionGameTest PhysicsGameTest AudioGame MotionGameTest
  Forms/VariableGame SoundLegacyGame ParticlesGame LiquidGameTest)

# Suites that play sound in real time through a device that writes a file:
# each runs alone, so no other test takes the processor from the device's
# feeder while it plays. Their entries set WF_TEST_ALONE=1; without it (the
# program run whole, or beside other work) their cases skip, saying why.
set(WF_TEST_SERIAL_SUITES AudioWaveOutput)

# Suites that start the runner (the packed games with their golden logs, in
# both forms, and the pixel tests): when ctest runs with
# WF_TEST_SHIPPED_RUNNER=<runner> in its environment, each of them gets a
# second entry, `shipped:<name>`, that plays the same games on that runner
# (`make test` names the shipped build there, so a fault of one build alone
# fails the suite). The test shipped_suites (tests/Shipped_suites_test.py)
# fails when a suite that starts the runner is missing here.
set(WF_TEST_SHIPPED_SUITES
  "Game|^MainEntryTest$|^ProcessSignals$|^DebuggerLinkTest$|^HostileFilesTest$|^GameDataPaths$|^InputRecording$|^AudioEarlyDevice$|^RoomDraw|^Steam|^CodeTablesTest$|^PhysicsDrawTest$|^FileWrites$")

function(wf_add_test_groups target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EMULATOR")
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake)
  # Written with file(GENERATE) for the program's path; lists are passed as
  # bracket arguments so their entries keep their text.
  set(emulator "${arg_EMULATOR}")
  set(split "${WF_TEST_SPLIT_SUITES}")
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(WF_GROUPS_TARGET [==[${target}]==])
set(WF_GROUPS_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(WF_GROUPS_EMULATOR [==[${emulator}]==])
set(WF_GROUPS_SPLIT [==[${split}]==])
set(WF_GROUPS_SERIAL [==[${WF_TEST_SERIAL_SUITES}]==])
set(WF_GROUPS_SHIPPED [==[${WF_TEST_SHIPPED_SUITES}]==])
set(WF_GROUPS_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(WF_GROUPS_LIST_FILE [==[${list_file}]==])
include([==[${WF_TEST_GROUPS_DISCOVER}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
