# Fails when a pattern of one of a test program's ctest entries selects no test of the program (a suite
# renamed): the tests it was meant for would then run in no entry.
#   cmake -DPROGRAM=path "-DFILTERS=A.*|B.*:C.*" -P CheckTestEntries.cmake
string(REPLACE "|" ":" patterns "${FILTERS}")
string(REPLACE ":" ";" patterns "${patterns}")
foreach(pattern IN LISTS patterns)
    execute_process(COMMAND ${PROGRAM} --gtest_list_tests --gtest_filter=${pattern}
        OUTPUT_VARIABLE listed RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} could not list its tests (status ${status})")
    endif()
    # Listed tests are indented below their suite's line.
    if(NOT listed MATCHES "\n  [^ ]")
        message(FATAL_ERROR "no test of ${PROGRAM} matches ${pattern}")
    endif()
endforeach()
