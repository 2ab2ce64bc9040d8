# Run by ctest (see Test_Groups.cmake): lists a GoogleTest program's cases
# and registers them, one entry per suite or per case. The WF_GROUPS_*
# variables are set by the program's include file.

set(mode grouped)
if("$ENV{WF_TEST_EACH_CASE}" STREQUAL "1")
  set(mode each)
endif()

if(NOT EXISTS "${WF_GROUPS_PROGRAM}")
  add_test("${WF_GROUPS_TARGET}_NOT_BUILT" "${WF_GROUPS_TARGET}_NOT_BUILT")
  return()
endif()

set(list_file "${WF_GROUPS_LIST_FILE}.${mode}")
if(NOT EXISTS "${list_file}" OR "${WF_GROUPS_PROGRAM}" IS_NEWER_THAN "${list_file}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${list_file}"
   OR "${CMAKE_PARENT_LIST_FILE}" IS_NEWER_THAN "${list_file}")
  execute_process(
    COMMAND ${WF_GROUPS_EMULATOR} "${WF_GROUPS_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${WF_GROUPS_WORKDIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    # One failing entry that shows why; the other programs' tests still run
    # and the listing is tried again next time.
    set(why "${WF_GROUPS_PROGRAM} could not list its tests (${result}):\n${listing}${errors}")
    add_test("${WF_GROUPS_TARGET}_NOT_LISTED" sh -c "printf '%s\\n' \"$0\"; exit 1" "${why}")
    return()
  endif()

  # The listing: a line "Suite." (maybe "  # TypeParam = ...") and then one
  # line "  Case" (maybe "  # GetParam() = ...") for each of its cases.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  set(suites "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " +#.*$" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      set(cases_${suite} "")
      list(APPEND suites "${suite}")
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(env_prefix "")
  foreach(word IN LISTS WF_GROUPS_EMULATOR)
    string(APPEND env_prefix " [==[${word}]==]")
  endforeach()
  set(out "# Written by Test_Groups_Discover.cmake from ${WF_GROUPS_PROGRAM} --gtest_list_tests\n")
  foreach(suite IN LISTS suites)
    set(enabled "")
    foreach(case IN LISTS cases_${suite})
      if(NOT suite MATCHES "^DISABLED_" AND NOT case MATCHES "^DISABLED_")
        list(APPEND enabled "${case}")
      endif()
    endforeach()
    if(NOT enabled)
      continue()
    endif()
    list(FIND WF_GROUPS_SPLIT "${suite}" split_at)
    set(entries "")
    if(mode STREQUAL "each" OR NOT split_at EQUAL -1)
      # One entry per case; a skipped case shows as skipped.
      foreach(case IN LISTS enabled)
        list(APPEND entries "${suite}.${case}|${suite}.${case}|COST 1000 SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
      endforeach()
    else()
      # One entry for the suite; a skipped case is shown in its output.
      list(LENGTH enabled count)
      list(APPEND entries "${suite}|${suite}.*|COST ${count}")
    endif()
    list(FIND WF_GROUPS_SERIAL "${suite}" serial_at)
    if(NOT serial_at EQUAL -1)
      # ... and says so to the program: such a suite skips its cases when it
      # is not run alone (the program run whole, beside other work).
      list(TRANSFORM entries APPEND " RUN_SERIAL TRUE ENVIRONMENT WF_TEST_ALONE=1")
    endif()
    set(shipped FALSE)
    if(suite MATCHES "${WF_GROUPS_SHIPPED}")
      set(shipped TRUE)
    endif()
    foreach(entry IN LISTS entries)
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 name)
      list(GET parts 1 filter)
      list(GET parts 2 properties)
      string(APPEND out "add_test([==[${name}]==]${env_prefix} [==[${WF_GROUPS_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WF_GROUPS_WORKDIR}]==]"
        " ${properties})\n")
      if(shipped)
        # The same games on the shipped runner, when ctest is given one.
        string(APPEND out "if(DEFINED ENV{WF_TEST_SHIPPED_RUNNER})\n"
          "  add_test([==[shipped:${name}]==]${env_prefix} \"WF_TEST_RUNNER=\$ENV{WF_TEST_SHIPPED_RUNNER}\""
          " [==[${WF_GROUPS_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
          "  set_tests_properties([==[shipped:${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WF_GROUPS_WORKDIR}]==]"
          " ${properties})\n"
          "endif()\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE "${list_file}" "${out}")
endif()
include("${list_file}")
