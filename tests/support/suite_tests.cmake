# Writes a CTest file with one test per test suite of a GoogleTest program:
# each suite runs in one process (--gtest_filter=Suite.*), so that the
# program's start and the sanitizers' checks at its end are paid once per
# suite rather than once per test case. Run after every link of the program.
#
#   -DTEST_EXECUTABLE=path -DTEST_PREFIX=name/ -DTEST_FILE=out.cmake
#   -DTEST_LABELS=... -DTEST_ENVIRONMENT=... -DTEST_TIMEOUT=seconds
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _status
                TIMEOUT 60)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${_status}):\n${_errors}")
endif()
string(REPLACE "\n" ";" _lines "${_listing}")
set(_out "")
foreach(_line IN LISTS _lines)
  # A suite line starts in the first column and ends its name with a dot.
  if(_line MATCHES "^([^ #][^ ]*)\\.")
    set(_suite "${CMAKE_MATCH_1}")
    set(_name "${TEST_PREFIX}${_suite}")
    string(APPEND _out
      "add_test([==[${_name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
      "set_tests_properties([==[${_name}]==] PROPERTIES LABELS [==[${TEST_LABELS}]==]"
      " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==]")
    if(TEST_TIMEOUT)
      string(APPEND _out " TIMEOUT ${TEST_TIMEOUT}")
    endif()
    string(APPEND _out ")\n")
  endif()
endforeach()
file(WRITE "${TEST_FILE}" "${_out}")
