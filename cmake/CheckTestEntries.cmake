# Checks the filters of a test program's ctest entries, each of which runs the tests its filter selects while
# the program's main entry runs every test that no filter names. Fails when a pattern of a filter selects no
# test of the program (a suite renamed): the renamed suite's tests then leave their entry for the main one,
# which no longer runs them side by side with the others, and the pattern guards nothing. Fails too when the
# filters of two entries select one test: it would run in both, its time counted twice.
#   cmake -DPROGRAM=path "-DFILTERS=A.*|B.*:C.*" -P CheckTestEntries.cmake

# The full names of the tests that the filter selects, into `out`.
function(selected_tests filter out)
    execute_process(COMMAND ${PROGRAM} --gtest_list_tests --gtest_filter=${filter}
        OUTPUT_VARIABLE listed RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} could not list its tests (status ${status})")
    endif()
    # A suite's line ("Suite." or "Prefix/Suite.") is followed by its tests' lines, indented ("  Name" or
    # "  Name/0"); either may end in a comment ("  # GetParam() = 3"), which is no part of the name.
    string(REGEX REPLACE "  #[^\n]*" "" listed "${listed}")
    string(REPLACE ";" "" listed "${listed}")
    string(REPLACE "\n" ";" lines "${listed}")
    set(suite "")
    set(names)
    foreach(line IN LISTS lines)
        if(line MATCHES "^  ([^ ]+)$")
            list(APPEND names "${suite}${CMAKE_MATCH_1}")
        elseif(line MATCHES "^([^ ]+\\.)$")
            set(suite "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" filters "${FILTERS}")
foreach(filter IN LISTS filters)
    string(REPLACE ":" ";" patterns "${filter}")
    foreach(pattern IN LISTS patterns)
        selected_tests("${pattern}" listed)
        if(NOT listed)
            message(FATAL_ERROR "no test of ${PROGRAM} matches ${pattern}")
        endif()
    endforeach()
endforeach()

# Each test, with the filter of the first entry that selects it.
foreach(filter IN LISTS filters)
    selected_tests("${filter}" listed)
    foreach(test IN LISTS listed)
        string(MD5 key "${test}")
        if(DEFINED entry_of_${key})
            message(FATAL_ERROR "${test} of ${PROGRAM} runs in two entries, selected by both "
                "${entry_of_${key}} and ${filter}")
        endif()
        set(entry_of_${key} "${filter}")
    endforeach()
endforeach()
