# Run after a test program is linked: lists its tests and writes one ctest entry per test suite (the
# program run with --gtest_filter=<Suite>.*), so that a suite's tests share one start of the program.
# Arguments: PROGRAM (the test program), OUTPUT (the file of ctest commands to write).
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _result TIMEOUT 120)
if(NOT _result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${_result}):\n${_errors}")
endif()
# The listing's comments (parameters, type names) may hold characters that a CMake list does not keep.
string(REGEX REPLACE "[][;\\\\]" "_" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_content "")
set(_names "")
foreach(_line IN LISTS _lines)
  # A suite's line starts at the margin and ends with its dot ("Suite." or "Prefix/Suite.  # TypeParam = ...");
  # its tests follow, indented.
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_suite ${CMAKE_MATCH_1})
    string(APPEND _content "add_test([=[${_suite}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${_suite}.*]=])\n")
    list(APPEND _names "[=[${_suite}]=]")
  endif()
endforeach()
list(JOIN _names " " _names)
string(APPEND _content "set(TESSARO_SUITES ${_names})\n")
file(WRITE ${OUTPUT} "${_content}")
